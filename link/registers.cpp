#include "link/registers.h"

#include "link/delays.h"
#include "link/port_link.h"

namespace qz {

uint16_t BoardVariant = 0;

void ResetProgrammer() {
  WriteRegister(reg::VopLevel, 0x00);
  WriteRegister(reg::VhhLevel, 0x00);
  WriteRegister(reg::Control, 0x00);
  for (uint8_t r = 0xE0; r <= 0xE4; ++r) WriteRegister(r, 0xFF);
  WriteRegister(0xED, 0x00);
  WriteRegister(0xEE, 0x00);
  for (uint8_t r = 0xF0; r <= 0xF4; ++r) WriteRegister(r, 0x00);
  for (uint8_t r = 0xE8; r <= 0xEC; ++r) WriteRegister(r, 0x00);
  WriteRegister(reg::Vhhenc, 0x00);
  WriteRegister(reg::GroundA, 0x00);
  WriteRegister(reg::Select, 0x00);
  WriteRegister(reg::GroundCap, 0x80);
  WriteRegister(reg::Select, 0x10);

  const uint8_t code = ReadRegister(reg::Variant);
  switch (code) {
    case 1:
      BoardVariant = 1;
      for (uint8_t r = 0x01; r <= 0x05; ++r) WriteRegister(r, 0x00);
      WriteRegister(0x06, 0xFF);
      WriteRegister(0x07, 0x00);
      break;
    case 8:
      BoardVariant = 2;
      WriteRegister(0x01, 0xFF);
      for (uint8_t r = 0x02; r <= 0x0A; ++r) WriteRegister(r, 0x00);
      break;
    case 10:
      BoardVariant = 3;
      for (uint8_t r = 0x01; r <= 0x04; ++r) WriteRegister(r, 0xFF);
      WriteRegister(0x00, 0x00);
      for (uint8_t r = 0x05; r <= 0x0F; ++r) WriteRegister(r, 0x00);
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
