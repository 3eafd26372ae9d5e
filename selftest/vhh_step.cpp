// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// These four fix the on/off flag, so that the switch functions fit the walk's callbacks, which are
// handed only a pin.
void VhhOn(Link& link, uint16_t pin) { SwitchVhhPin(link, pin, true); }
void VhhOff(Link& link, uint16_t pin) { SwitchVhhPin(link, pin, false); }
void VhhencOn(Link& link, uint16_t pin) { SwitchVhhencPin(link, pin, true); }
void VhhencOff(Link& link, uint16_t pin) { SwitchVhhencPin(link, pin, false); }

}  // namespace

void SwitchVhhPin(Link& link, uint16_t pin, bool on) { WriteSwitch(link, FindPinSwitch(VhhSwitchMap, pin), on); }

void SwitchVhhencPin(Link& link, uint16_t pin, bool on) { WriteSwitch(link, FindPinSwitch(VhhencSwitchMap, pin), on); }

StepResult TestVhhPins(Link& link, StepEvidence& evidence) {
  // The level is set up before any switch goes on: the simulated box raises no VHH or VHHenc pin
  // while its level register is 0.
  SupplyStepSetUp(link, reg::VhhLevel, 0x55, 5);
  return WalkHighPins(link, {VhhTable, VhhOn, VhhOff, 5, "VHH switch"}, evidence);
}

StepResult TestVhhencPins(Link& link, StepEvidence& evidence) {
  // VHHenc takes its supply from the same level register as VHH, hence the identical set-up.
  SupplyStepSetUp(link, reg::VhhLevel, 0x55, 5);
  return WalkHighPins(link, {VhhencTable, VhhencOn, VhhencOff, 5, "VHHenc switch"}, evidence);
}

}  // namespace qz
