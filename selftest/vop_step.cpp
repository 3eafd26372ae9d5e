#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

void VopOn(uint16_t pin) { SwitchVopPin(pin, true); }
void VopOff(uint16_t pin) { SwitchVopPin(pin, false); }

}  // namespace

void SwitchVopPin(uint16_t pin, bool on) { WriteSwitch(FindPinSwitch(VopSwitchMap, pin), on); }

void SwitchVopxPin(uint16_t pin) { WriteSwitch(FindPinSwitch(VopxSwitchMap, pin), true); }

// The read-back follows each switch write at once: a pin must be up by then.
StepResult TestVopPins() {
  SupplyStepSetUp(reg::VopLevel, 0x32, 1);
  return WalkHighPins({VopTable, VopOn, VopOff, 0});
}

// No switch-off: each write of 0xEF replaces the previous pin's switch.
StepResult TestVopxPins() {
  SupplyStepSetUp(reg::VopLevel, 0x32, 1);
  return WalkHighPins({VopxTable, SwitchVopxPin, nullptr, 0});
}

}  // namespace qz
