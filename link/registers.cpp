// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/registers.h"

#include "link/crash_reset.h"
#include "link/delays.h"
#include "link/port_link.h"
#include "link/timing_watch.h"

namespace qz {

namespace {

void WriteRange(Link& link, uint8_t first, uint8_t last, uint8_t value) {
  for (unsigned r = first; r <= last; ++r) link.WriteRegister(static_cast<uint8_t>(r), value);
}

// The main board at rest: levels and switches off, every pin driven high.
void WriteBoardRest(Link& link) {
  link.WriteRegister(reg::VopLevel, 0x00);
  link.WriteRegister(reg::VhhLevel, 0x00);
  link.WriteRegister(reg::Control, 0x00);
  WriteRange(link, reg::PinLatch0, reg::PinLatch4, 0xFF);
  link.WriteRegister(reg::Vcp1, 0x00);
  link.WriteRegister(reg::Vcp2, 0x00);
  WriteRange(link, reg::Vhh0, reg::Vhh4, 0x00);
  WriteRange(link, reg::Vop0, reg::VopVcp, 0x00);
  link.WriteRegister(reg::Vhhenc, 0x00);
  link.WriteRegister(reg::GroundA, 0x00);
  link.WriteRegister(reg::Select, 0x00);
  link.WriteRegister(reg::GroundCap, 0x80);
  link.WriteRegister(reg::Select, 0x10);
}

// The module's registers past the first three have no names of their own.
void WriteModule1Rest(Link& link) {
  WriteRange(link, reg::ModuleGround, 0x05, 0x00);
  link.WriteRegister(0x06, 0xFF);
  link.WriteRegister(0x07, 0x00);
}

void WriteModule2Rest(Link& link) {
  link.WriteRegister(reg::ModuleGround, 0xFF);
  WriteRange(link, reg::ModuleSupply, 0x0A, 0x00);
}

void WriteModule3Rest(Link& link) {
  WriteRange(link, reg::ModuleGround, 0x04, 0xFF);
  link.WriteRegister(reg::Variant, 0x00);
  WriteRange(link, 0x05, 0x0F, 0x00);
}

// The modules by the variant code register 0x00 reads; any other code is
// variant 0, whose module gets no writes.
struct Module {
  uint8_t code;
  uint16_t variant;
  void (*writeRest)(Link&);
};
constexpr Module kModules[] = {{1, 1, WriteModule1Rest}, {8, 2, WriteModule2Rest}, {10, 3, WriteModule3Rest}};

}  // namespace

void Link::ResetProgrammer() {
  WriteBoardRest(*this);
  const uint8_t code = ReadRegister(reg::Variant);
  BoardVariant = 0;
  for (const Module& m : kModules) {
    if (m.code == code) {
      BoardVariant = m.variant;
      m.writeRest(*this);
    }
  }
  RefreshCrashReset();
  NoteBoxReset();
  DelayUnits(kResetUnits);
}

void Link::WriteResetRegisters(uint16_t variant) {
  WriteBoardRest(*this);
  for (const Module& m : kModules) {
    if (m.variant == variant) m.writeRest(*this);
  }
}

void Link::ReapplyVariantOneDefaults() {
  if (BoardVariant != 1) return;
  WriteRegister(reg::Select, 0x10);
  WriteRegister(reg::GroundCap, 0x80);
}

}  // namespace qz
