// The walk shared by the supply steps: switch one pin of a table on, check
// that it alone reads high, optionally switch it off, next pin.
#pragma once
#include <cstdint>

#include "selftest/selftest.h"

namespace qz {

struct HighPinWalk {
  const uint16_t* table;               // closed by a 0 entry
  void (*switchOn)(uint16_t pin);
  void (*switchOff)(uint16_t pin);     // null: no switch-off between pins
  int16_t readWait;                    // delay units before each read
};

// The first pin that fails, with its switch left on; 0 after the closing
// reset when every pin passed.
StepResult WalkHighPins(const HighPinWalk& walk);

}  // namespace qz
