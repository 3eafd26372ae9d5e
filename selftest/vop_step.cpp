// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/link.h"
#include "link/registers.h"
#include "platform/host/clock.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// The reads follow the switch write at once (a few port accesses, well under
// a millisecond), so a slow switch that raises its pin a couple of units late
// must still read low. One unit (1.1 ms) is half the rise the simulator gives
// a slow VOP switch: a stall longer than that voids the step instead.
constexpr uint64_t kImmediateReadTolerance = kPassesPerUnit;

void VopOn(Link& link, uint16_t pin) { SwitchVopPin(link, pin, true); }
void VopOff(Link& link, uint16_t pin) { SwitchVopPin(link, pin, false); }

}  // namespace

void SwitchVopPin(Link& link, uint16_t pin, bool on) { WriteSwitch(link, FindPinSwitch(VopSwitchMap, pin), on); }

void SwitchVopxPin(Link& link, uint16_t pin) { WriteSwitch(link, FindPinSwitch(VopxSwitchMap, pin), true); }

// The read-back follows each switch write at once: a pin must be up by then.
StepResult TestVopPins(Link& link, StepEvidence& evidence) {
  SupplyStepSetUp(link, reg::VopLevel, 0x32, 1);
  return WalkHighPins(link, {VopTable, VopOn, VopOff, 0, "VOP switch", kImmediateReadTolerance}, evidence);
}

StepResult WalkVopPin(Link& link, uint16_t pin, int16_t readWait, StepEvidence& evidence) {
  SupplyStepSetUp(link, reg::VopLevel, 0x32, 1);
  const uint16_t table[] = {pin, kEndOfTable};
  return WalkHighPins(link, {table, VopOn, VopOff, readWait, "VOP switch"}, evidence);
}

// No switch-off: each write of 0xEF replaces the previous pin's switch.
StepResult TestVopxPins(Link& link, StepEvidence& evidence) {
  SupplyStepSetUp(link, reg::VopLevel, 0x32, 1);
  return WalkHighPins(link, {VopxTable, SwitchVopxPin, nullptr, 0, "VOPX switch", kImmediateReadTolerance}, evidence);
}

}  // namespace qz
