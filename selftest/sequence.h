// SPDX-License-Identifier: GPL-2.0-or-later
// The step sequence of the self-test: the table the engine and every front
// end take the steps from.
#pragma once
#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "selftest/engine.h"
#include "selftest/selftest.h"

namespace qz {

// One step of the sequence; the engine and every front end take the steps
// from the table, so that a step is added with one line of it.
struct SelfTestStep {
  const char* caption;  // 28 characters, ending with a space
  const char* name;     // the caption's name of the step, as records and result lines give it
  StepOperation run;
  int units;         // the delay units the operation waits on a healthy box, DelayShort aside
  bool resetBefore;  // the programmer is reset (and the step's wait follows) before the step
};

// The sequence: caption, name, operation, prescribed units, reset before it.
// The single run's window ends each step's " OK" line but the last one's.
inline constexpr SelfTestStep SelfTestSequence[] = {
    {"Step 1: TTL I/O test ...... ", "TTL I/O test", TestTtlPins, 105, false},
    {"Step 2: 0.1u CAP pins test. ", "0.1u CAP pins test", TestCapPins, 1050, false},
    {"Step 3: GND pins test...... ", "GND pins test", TestGndPins, 430, false},
    {"Step 4: VCP pins test...... ", "VCP pins test", TestVcpPins, 800, false},
    {"Step 5: VHH pins test...... ", "VHH pins test", TestVhhPins, 855, false},
    {"Step 6: VHHenc pins test... ", "VHHenc pins test", TestVhhencPins, 280, false},
    {"Step 7: VOP pins test...... ", "VOP pins test", TestVopPins, 101, false},
    {"Step 8: VOPX pins test..... ", "VOPX pins test", TestVopxPins, 101, false},
    {"Step 9: OSC pins test...... ", "OSC pins test", TestOscPins, 120, false},
    {"Step 10:TTL I/O test ...... ", "TTL I/O test", TestTtlPins, 105, true},
};
inline constexpr int kSelfTestSteps = static_cast<int>(std::size(SelfTestSequence));
// A value for each step, at the step's number (index 0 unused).
template <typename T>
using ByStep = std::array<T, kSelfTestSteps + 1>;

// What follows a step's caption: " OK", "BAD P<pin>" ("P<pin>" when quiet),
// "VOID" or "LOST"; the screens and the lines without the screen all show it.
std::string StepResultText(const StepEnd& end, bool quiet = false);

}  // namespace qz
