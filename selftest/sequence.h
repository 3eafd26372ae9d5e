// SPDX-License-Identifier: GPL-2.0-or-later
// The step sequence of the self-test, and what the two screen runners
// share: the windows of a run and the key waits.
#pragma once
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "selftest/engine.h"
#include "selftest/run_settings.h"
#include "selftest/selftest.h"
#include "ui/main_window.h"

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;

class Link;
class Ui;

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

// What follows a step's caption: " OK", "BAD P<pin>" ("P<pin>" when quiet)
// or "VOID"; the screens and the lines without the screen all show it.
std::string StepResultText(const StepEnd& end, bool quiet = false);

// What the menu's self-test runs take from the program: the engine, the
// settings ("/D" is QuietFailure) and the observers every run tells.
struct MenuSelfTest {
  SelfTestEngine& engine;
  Ui& ui;
  const RunSettings& settings;
  const std::vector<SelfTestEvents*>& observers;  // told every event of every run, before the screen
  MainWindowPages pages;                          // the background's texts during and after a run
};

struct SelfTestWindows {
  Window test = nullptr;     // SelfTestWindow
  Window voltage = nullptr;  // VoltageWindow, the measuring points
};

// Opens SelfTestWindow and VoltageWindow, shows both and puts the page (the
// caution notice) into MainWindow; without memory for them, neither (both null).
SelfTestWindows OpenSelfTestWindows(Ui& ui, MainWindowPage whileTesting);
// Closes VoltageWindow (unless it is closed already), then SelfTestWindow.
void CloseSelfTestWindows(Ui& ui, SelfTestWindows& windows);
// Closes VoltageWindow alone, leaving SelfTestWindow open.
void CloseVoltageWindow(Ui& ui, SelfTestWindows& windows);

// The loop's counter line; the count is unsigned 32-bit, so that a burn-in
// of any length never shows a negative or wrapped number.
void PrintPassCounter(Ui& ui, Window w, uint32_t passes);

// Up to `cycles` cycles of 20 DelayLong (kNoCycleLimit: as many as it
// takes), each followed by a look for a key; a key found is read and ends
// the wait.
inline constexpr int kNoCycleLimit = -1;
void WaitForKeyCycles(Ui& ui, Link& link, int cycles);

// A run of the sequence from the menu, shown by `screen`: failure tones as
// option "/D" has them, every event also to the menu's report, if any.
RunEnd RunOnScreen(const MenuSelfTest& menu, SelfTestMode mode, SelfTestFrontEnd& screen);

}  // namespace qz
