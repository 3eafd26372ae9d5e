/*
 * Tests the VCP switches one pin at a time: each pin in a table is switched on, and the five pin
 * latches must then show that pin high and all others low. The step first writes the control byte
 * and zeroes the latches, because the walk relies on pins that start low. The result is 0 for a
 * pass or the number of the first failing pin.
 */
#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

bool CheckOnlyPinHigh(uint16_t pin, int16_t wait) {
  // Pin 18 gives own 2 and mask 0x02, so latch 2 must read exactly 0x02 and the other four 0.
  const int own = (pin - 1) / 8;
  const auto mask = static_cast<uint8_t>(1u << ((pin - 1) % 8));
  for (int k = 0; k < 5; ++k) {
    if (wait > 0) DelayUnits(wait);
    const uint8_t v = ReadRegister(static_cast<uint8_t>(reg::PinLatch0 + k));
    if (v != (k == own ? mask : 0)) return false;
  }
  return true;
}

StepResult WalkHighPins(const HighPinWalk& walk) {
  for (const uint16_t* p = walk.table; *p != kEndOfTable; ++p) {
    walk.switchOn(*p);
    // A failing pin ends the walk at once, before its switch-off and the final reset.
    if (!CheckOnlyPinHigh(*p, walk.readWait)) return static_cast<StepResult>(*p);
    if (walk.switchOff != nullptr) walk.switchOff(*p);
  }
  ResetProgrammer();
  return 0;
}

void SupplyStepSetUp(uint8_t levelRegister, uint8_t level, int16_t settle) {
  WriteRegister(reg::Control, 0x7D);
  WriteRegister(levelRegister, level);
  DelayUnits(50);
  for (int k = 0; k < 5; ++k) WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
  DelayUnits(settle);
}

void WriteSwitch(const PinSwitch* s, bool on) {
  if (s != nullptr) WriteRegister(s->reg, on ? s->value : 0x00);
}

void SelectVcpPin(uint16_t pin) {
  // Register 0xF7 is left alone here: only variant 1 puts it back per pin.
  WriteRegister(reg::VopVcp, 0x00);
  WriteRegister(reg::Vcp1, 0x00);
  WriteRegister(reg::Vcp2, 0x00);
  WriteRegister(reg::ModuleSupply, 0x00);
  ReapplyVariantOneDefaults();
  if (BoardVariant == 1) WriteRegister(reg::ModuleSupply, 0x00);
  WriteSwitch(FindPinSwitch(VcpSwitchMap, pin), true);
}

StepResult TestVcpPins() {
  WriteRegister(reg::Control, 0x7D);
  DelayUnits(50);
  for (int k = 0; k < 5; ++k) {
    WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
    DelayUnits(5);
  }
  return WalkHighPins({VcpTable, SelectVcpPin, nullptr, 5});
}

}  // namespace qz
