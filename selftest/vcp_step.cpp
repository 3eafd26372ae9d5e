// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

// Zeroing these registers first drops the switch that an earlier call turned on, so the walk in
// TestVcpPins can pass no switch-off.
void SelectVcpPin(Link& link, uint16_t pin) {
  // Register 0xF7 is left alone here: only variant 1 puts it back per pin.
  link.WriteRegister(reg::VopVcp, 0x00);
  link.WriteRegister(reg::Vcp1, 0x00);
  link.WriteRegister(reg::Vcp2, 0x00);
  link.WriteRegister(reg::ModuleSupply, 0x00);
  link.ReapplyVariantOneDefaults();
  // Whatever the defaults wrote, ModuleSupply is 0 again before the pin's switch goes on.
  if (link.BoardVariant == 1) link.WriteRegister(reg::ModuleSupply, 0x00);
  WriteSwitch(link, FindPinSwitch(VcpSwitchMap, pin), true);
}

StepResult TestVcpPins(Link& link, StepEvidence& evidence) {
  link.WriteRegister(reg::Control, 0x7D);
  link.DelayUnits(50);
  for (int k = 0; k < 5; ++k) {
    // Five latches of eight pins each: with all of them low, only a switch can raise a pin.
    link.WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
    link.DelayUnits(5);
  }
  return WalkHighPins(link, {VcpTable, SelectVcpPin, nullptr, 5, "VCP switch"}, evidence);
}

}  // namespace qz
