#include "link/registers.h"

#include "link/delays.h"
#include "link/port_link.h"

namespace qz {

namespace {

void WriteRange(uint8_t first, uint8_t last, uint8_t value) {
  for (unsigned r = first; r <= last; ++r) WriteRegister(static_cast<uint8_t>(r), value);
}

}  // namespace

void ResetProgrammer() {
  WriteRegister(reg::VopLevel, 0x00);
  WriteRegister(reg::VhhLevel, 0x00);
  WriteRegister(reg::Control, 0x00);
  WriteRange(reg::PinLatch0, reg::PinLatch4, 0xFF);
  WriteRegister(reg::Vcp1, 0x00);
  WriteRegister(reg::Vcp2, 0x00);
  WriteRange(reg::Vhh0, reg::Vhh4, 0x00);
  WriteRange(reg::Vop0, reg::VopVcp, 0x00);
  WriteRegister(reg::Vhhenc, 0x00);
  WriteRegister(reg::GroundA, 0x00);
  WriteRegister(reg::Select, 0x00);
  WriteRegister(reg::GroundCap, 0x80);
  WriteRegister(reg::Select, 0x10);

  // The module's registers past the first three have no names of their own.
  const uint8_t code = ReadRegister(reg::Variant);
  switch (code) {
    case 1:
      BoardVariant = 1;
      WriteRange(reg::ModuleGround, 0x05, 0x00);
      WriteRegister(0x06, 0xFF);
      WriteRegister(0x07, 0x00);
      break;
    case 8:
      BoardVariant = 2;
      WriteRegister(reg::ModuleGround, 0xFF);
      WriteRange(reg::ModuleSupply, 0x0A, 0x00);
      break;
    case 10:
      BoardVariant = 3;
      WriteRange(reg::ModuleGround, 0x04, 0xFF);
      WriteRegister(reg::Variant, 0x00);
      WriteRange(0x05, 0x0F, 0x00);
      break;
    default:
      BoardVariant = 0;
      break;
  }
  DelayUnits(50);
}

void ReapplyVariantOneDefaults() {
  if (BoardVariant != 1) return;
  WriteRegister(reg::Select, 0x10);
  WriteRegister(reg::GroundCap, 0x80);
}

}  // namespace qz
