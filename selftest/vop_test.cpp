#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

void VopOn(uint16_t pin) { SwitchVopPin(pin, true); }
void VopOff(uint16_t pin) { SwitchVopPin(pin, false); }

// Control byte and VOP level, then all 40 pins driven low.
void VopSetUp() {
  WriteRegister(reg::Control, 0x7D);
  WriteRegister(reg::VopLevel, 0x32);
  DelayUnits(50);
  for (int k = 0; k < 5; ++k) WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
  DelayUnits(1);
}

}  // namespace

void SwitchVopPin(uint16_t pin, bool on) {
  if (const PinSwitch* s = FindPinSwitch(VopSwitchMap, pin)) WriteRegister(s->reg, on ? s->value : 0x00);
}

void SwitchVopxPin(uint16_t pin) {
  if (const PinSwitch* s = FindPinSwitch(VopxSwitchMap, pin)) WriteRegister(s->reg, s->value);
}

// The read-back follows each switch write at once: a pin must be up by then.
StepResult TestVopPins() {
  VopSetUp();
  return WalkHighPins({VopTable, VopOn, VopOff, 0});
}

// No switch-off: each write of 0xEF replaces the previous pin's switch.
StepResult TestVopxPins() {
  VopSetUp();
  return WalkHighPins({VopxTable, SwitchVopxPin, nullptr, 0});
}

}  // namespace qz
