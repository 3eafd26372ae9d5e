#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// Control byte, then all 40 pins driven high.
void GroundPhaseSetUp() {
  WriteRegister(reg::Control, 0x7D);
  DelayUnits(50);
  for (int k = 0; k < 5; ++k) WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0xFF);
  DelayUnits(5);
}

}  // namespace

void SelectGroundPin(uint16_t pin) {
  // Clearing first also removes the previous pin's selection.
  WriteRegister(reg::GroundCap, 0x80);
  WriteRegister(reg::Select, 0x00);
  WriteRegister(reg::GroundA, 0x00);
  if (const GroundSelection* s = FindGroundSelection(GroundSelectionMap, pin)) {
    for (int i = 0; i < s->count; ++i) WriteRegister(s->writes[i].reg, s->writes[i].value);
  }
  DelayUnits(5);
}

void SelectModuleGroundPin(uint16_t pin) {
  ReapplyVariantOneDefaults();
  WriteRegister(reg::GroundA, 0x00);
  WriteRegister(reg::ModuleClear, 0x00);
  // The whole register is written: the previous pin's bit goes off.
  WriteSwitch(FindPinSwitch(ModuleGroundMap, pin), true);
  DelayUnits(5);
}

// A walking zero over the ground drivers, first those of 0xEF/0xF6/0xF7,
// then after a reset those of module register 0x01.
StepResult TestGndPins() {
  GroundPhaseSetUp();
  if (StepResult r = WalkLowPins(GroundTableA, SelectGroundPin, 0)) return r;
  ResetProgrammer();
  GroundPhaseSetUp();
  if (StepResult r = WalkLowPins(GroundTableB, SelectModuleGroundPin, 5)) return r;
  ResetProgrammer();
  return 0;
}

}  // namespace qz
