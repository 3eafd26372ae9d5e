#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"

namespace qz {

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
