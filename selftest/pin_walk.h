// SPDX-License-Identifier: GPL-2.0-or-later
// The pin walks shared by the ground and supply steps: select one pin of a
// table, check that it alone reads low (ground) or high (supply), next pin.
#pragma once
#include <cstdint>

#include "selftest/selftest.h"

namespace qz {

class Link;

// Read-back checks: true when exactly `pin` reads low (high) on all five
// pin latches, or when a diagnose pass logged the mismatches and goes on
// (all five read); `wait` delay units come before each of the five reads (0: none).
// A failing low check drives the deviating latch high again. A failing check
// records the register it read in `evidence` (when given), with `driver`
// naming what was on the pin. Each read of the high check is a read-back for
// the link's watch.
bool CheckOnlyPinLow(Link& link, uint16_t pin, int16_t wait, StepEvidence* evidence = nullptr,
                     const char* driver = "ground driver");
bool CheckOnlyPinHigh(Link& link, uint16_t pin, int16_t wait, StepEvidence* evidence = nullptr,
                      const char* driver = "switch");

// Grounds each pin of the table in turn; the first pin whose check fails, else 0.
StepResult WalkLowPins(Link& link, const uint16_t* table, void (*select)(Link&, uint16_t), int16_t wait,
                       StepEvidence& evidence, const char* driver);

struct HighPinWalk {
  const uint16_t* table;  // closed by a 0 entry
  void (*switchOn)(Link&, uint16_t pin);
  void (*switchOff)(Link&, uint16_t pin);  // null: no switch-off between pins
  int16_t readWait;                        // delay units before each read
  const char* driver;                      // what is switched onto the pin: "VCP switch"
  // How late (in polling passes beyond the waits) a read may come after its
  // pin's switch was written before the step is void; 0: not timed.
  uint64_t readTolerance = 0;
};

// The first pin that fails, with its switch left on; 0 after the closing
// reset when every pin passed.
StepResult WalkHighPins(Link& link, const HighPinWalk& walk, StepEvidence& evidence);

// The set-up of the VHH, VHHenc, VOP and VOPX steps: control byte, the
// supply's level, 50 units, all 40 pins driven low, then `settle` units.
void SupplyStepSetUp(Link& link, uint8_t levelRegister, uint8_t level, int16_t settle);

struct PinSwitch;
// Writes a pin's switch: its value when on, 0 (every switch of that
// register off) when off. A pin without a switch (null) gets no write.
void WriteSwitch(Link& link, const PinSwitch* s, bool on);

}  // namespace qz
