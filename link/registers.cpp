#include "link/registers.h"

#include "link/crash_reset.h"
#include "link/delays.h"
#include "link/port_link.h"
#include "link/timing_watch.h"

namespace qz {

namespace {

void WriteRange(uint8_t first, uint8_t last, uint8_t value) {
  for (unsigned r = first; r <= last; ++r) WriteRegister(static_cast<uint8_t>(r), value);
}

// The main board at rest: levels and switches off, every pin driven high.
void WriteBoardRest() {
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
}

// The module's registers past the first three have no names of their own.
void WriteModule1Rest() {
  WriteRange(reg::ModuleGround, 0x05, 0x00);
  WriteRegister(0x06, 0xFF);
  WriteRegister(0x07, 0x00);
}

void WriteModule2Rest() {
  WriteRegister(reg::ModuleGround, 0xFF);
  WriteRange(reg::ModuleSupply, 0x0A, 0x00);
}

void WriteModule3Rest() {
  WriteRange(reg::ModuleGround, 0x04, 0xFF);
  WriteRegister(reg::Variant, 0x00);
  WriteRange(0x05, 0x0F, 0x00);
}

// The modules by the variant code register 0x00 reads; any other code is
// variant 0, whose module gets no writes.
struct Module {
  uint8_t code;
  uint16_t variant;
  void (*writeRest)();
};
constexpr Module kModules[] = {{1, 1, WriteModule1Rest}, {8, 2, WriteModule2Rest}, {10, 3, WriteModule3Rest}};

}  // namespace

void ResetProgrammer() {
  WriteBoardRest();
  const uint8_t code = ReadRegister(reg::Variant);
  BoardVariant = 0;
  for (const Module& m : kModules) {
    if (m.code == code) {
      BoardVariant = m.variant;
      m.writeRest();
    }
  }
  RefreshCrashReset();
  NoteBoxReset();
  DelayUnits(50);
}

void WriteResetRegisters(uint16_t variant) {
  WriteBoardRest();
  for (const Module& m : kModules) {
    if (m.variant == variant) m.writeRest();
  }
}

void ReapplyVariantOneDefaults() {
  if (BoardVariant != 1) return;
  WriteRegister(reg::Select, 0x10);
  WriteRegister(reg::GroundCap, 0x80);
}

}  // namespace qz
