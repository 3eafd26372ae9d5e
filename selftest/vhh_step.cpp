#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

void VhhOn(uint16_t pin) { SwitchVhhPin(pin, true); }
void VhhOff(uint16_t pin) { SwitchVhhPin(pin, false); }
void VhhencOn(uint16_t pin) { SwitchVhhencPin(pin, true); }
void VhhencOff(uint16_t pin) { SwitchVhhencPin(pin, false); }

}  // namespace

void SwitchVhhPin(uint16_t pin, bool on) { WriteSwitch(FindPinSwitch(VhhSwitchMap, pin), on); }

void SwitchVhhencPin(uint16_t pin, bool on) { WriteSwitch(FindPinSwitch(VhhencSwitchMap, pin), on); }

StepResult TestVhhPins() {
  SupplyStepSetUp(reg::VhhLevel, 0x55, 5);
  return WalkHighPins({VhhTable, VhhOn, VhhOff, 5});
}

StepResult TestVhhencPins() {
  SupplyStepSetUp(reg::VhhLevel, 0x55, 5);
  return WalkHighPins({VhhencTable, VhhencOn, VhhencOff, 5});
}

}  // namespace qz
