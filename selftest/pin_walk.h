// The walk shared by the supply steps: switch one pin of a table on, check
// that it alone reads high, optionally switch it off, next pin.
#pragma once
#include <cstdint>

#include "selftest/selftest.h"

namespace qz {

struct HighPinWalk {
  const uint16_t* table;  // closed by a 0 entry
  void (*switchOn)(uint16_t pin);
  void (*switchOff)(uint16_t pin);  // null: no switch-off between pins
  int16_t readWait;                 // delay units before each read
};

// The first pin that fails, with its switch left on; 0 after the closing
// reset when every pin passed.
StepResult WalkHighPins(const HighPinWalk& walk);

// The set-up of the VHH, VHHenc, VOP and VOPX steps: control byte, the
// supply's level, 50 units, all 40 pins driven low, then `settle` units.
void SupplyStepSetUp(uint8_t levelRegister, uint8_t level, int16_t settle);

struct PinSwitch;
// Writes a pin's switch: its value when on, 0 (every switch of that
// register off) when off. A pin without a switch (null) gets no write.
void WriteSwitch(const PinSwitch* s, bool on);

}  // namespace qz
