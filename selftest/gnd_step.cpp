// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// Control byte, then all 40 pins driven high.
void GroundPhaseSetUp(Link& link) {
  link.WriteRegister(reg::Control, 0x7D);
  link.DelayUnits(50);
  for (int k = 0; k < 5; ++k) link.WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0xFF);
  link.DelayUnits(5);
}

}  // namespace

void SelectGroundPin(Link& link, uint16_t pin) {
  // Clearing first also removes the previous pin's selection.
  link.WriteRegister(reg::GroundCap, 0x80);
  link.WriteRegister(reg::Select, 0x00);
  link.WriteRegister(reg::GroundA, 0x00);
  if (const GroundSelection* s = FindGroundSelection(GroundSelectionMap, pin)) {
    for (int i = 0; i < s->count; ++i) link.WriteRegister(s->writes[i].reg, s->writes[i].value);
  }
  link.DelayUnits(5);
}

void SelectModuleGroundPin(Link& link, uint16_t pin) {
  link.ReapplyVariantOneDefaults();
  link.WriteRegister(reg::GroundA, 0x00);
  link.WriteRegister(reg::ModuleClear, 0x00);
  // The whole register is written: the previous pin's bit goes off.
  WriteSwitch(link, FindPinSwitch(ModuleGroundMap, pin), true);
  link.DelayUnits(5);
}

// A walking zero over the ground drivers, first those of 0xEF/0xF6/0xF7,
// then after a reset those of module register 0x01.
StepResult TestGndPins(Link& link, StepEvidence& evidence) {
  GroundPhaseSetUp(link);
  if (StepResult r = WalkLowPins(link, GroundTableA, SelectGroundPin, 0, evidence, "ground driver")) return r;
  link.ResetProgrammer();
  GroundPhaseSetUp(link);
  if (StepResult r = WalkLowPins(link, GroundTableB, SelectModuleGroundPin, 5, evidence, "module ground driver"))
    return r;
  link.ResetProgrammer();
  return evidence.Outcome(0);
}

}  // namespace qz
