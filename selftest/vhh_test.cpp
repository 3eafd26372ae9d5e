#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// Switching off writes 0 to the pin's register, clearing every switch in it.
void WriteSwitch(const PinSwitch* s, bool on) {
  if (s != nullptr) WriteRegister(s->reg, on ? s->value : 0x00);
}

void VhhOn(uint16_t pin) { SwitchVhhPin(pin, true); }
void VhhOff(uint16_t pin) { SwitchVhhPin(pin, false); }
void VhhencOn(uint16_t pin) { SwitchVhhencPin(pin, true); }
void VhhencOff(uint16_t pin) { SwitchVhhencPin(pin, false); }

// Control byte and VHH level, then all 40 pins driven low.
void VhhSetUp() {
  WriteRegister(reg::Control, 0x7D);
  WriteRegister(reg::VhhLevel, 0x55);
  DelayUnits(50);
  for (int k = 0; k < 5; ++k) WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
  DelayUnits(5);
}

}  // namespace

void SwitchVhhPin(uint16_t pin, bool on) { WriteSwitch(FindPinSwitch(VhhSwitchMap, pin), on); }

void SwitchVhhencPin(uint16_t pin, bool on) { WriteSwitch(FindPinSwitch(VhhencSwitchMap, pin), on); }

StepResult TestVhhPins() {
  VhhSetUp();
  return WalkHighPins({VhhTable, VhhOn, VhhOff, 5});
}

StepResult TestVhhencPins() {
  VhhSetUp();
  return WalkHighPins({VhhencTable, VhhencOn, VhhencOff, 5});
}

}  // namespace qz
