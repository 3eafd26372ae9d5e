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

// Grounds each pin of the table in turn; the first pin whose check fails.
StepResult WalkLowPins(const uint16_t* table, void (*select)(uint16_t), int16_t wait) {
  for (const uint16_t* p = table; *p != kEndOfTable; ++p) {
    select(*p);
    if (!CheckOnlyPinLow(*p, wait)) return static_cast<StepResult>(*p);
  }
  return 0;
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

bool CheckOnlyPinLow(uint16_t pin, int16_t wait) {
  const int own = (pin - 1) / 8;
  const auto mask = static_cast<uint8_t>(~(1u << ((pin - 1) % 8)));
  for (int k = 0; k < 5; ++k) {
    const auto code = static_cast<uint8_t>(reg::PinLatch0 + k);
    if (wait > 0) DelayUnits(wait);
    const uint8_t v = ReadRegister(code);
    const bool passes = k == own ? v == mask : v == 0xFF;
    if (!passes) {
      WriteRegister(code, 0xFF);
      return false;
    }
  }
  return true;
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
