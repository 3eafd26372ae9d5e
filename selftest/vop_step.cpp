#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

void VopOn(Link& link, uint16_t pin) { SwitchVopPin(link, pin, true); }
void VopOff(Link& link, uint16_t pin) { SwitchVopPin(link, pin, false); }

}  // namespace

void SwitchVopPin(Link& link, uint16_t pin, bool on) { WriteSwitch(link, FindPinSwitch(VopSwitchMap, pin), on); }

void SwitchVopxPin(Link& link, uint16_t pin) { WriteSwitch(link, FindPinSwitch(VopxSwitchMap, pin), true); }

// The read-back follows each switch write at once: a pin must be up by then.
StepResult TestVopPins(Link& link, StepEvidence& evidence) {
  SupplyStepSetUp(link, reg::VopLevel, 0x32, 1);
  return WalkHighPins(link, {VopTable, VopOn, VopOff, 0, "VOP switch"}, evidence);
}

// No switch-off: each write of 0xEF replaces the previous pin's switch.
StepResult TestVopxPins(Link& link, StepEvidence& evidence) {
  SupplyStepSetUp(link, reg::VopLevel, 0x32, 1);
  return WalkHighPins(link, {VopxTable, SwitchVopxPin, nullptr, 0, "VOPX switch"}, evidence);
}

}  // namespace qz
