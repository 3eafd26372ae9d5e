// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/probe.h"

#include "link/port_link.h"
#include "link/registers.h"

namespace qz {

// Each loop pass raises bit 0 with bit 1 set, one advance of the sequence. A count of 3 makes 4 +
// 6 + 1 = 11 writes before the identity byte is read; 0 skips the loop.
uint8_t Link::ProbePair(uint8_t count, uint8_t expected) {
  WriteRegister(reg::Control, 0x00);
  WriteRegister(reg::Control, 0x01);
  WriteRegister(reg::Control, 0x00);
  WriteRegister(reg::Control, 0x02);
  for (uint8_t i = 0; i < count; ++i) {
    WriteRegister(reg::Control, 0x03);
    WriteRegister(reg::Control, 0x02);
  }
  WriteRegister(reg::Control, 0x00);
  const uint8_t b = ReadRegister(reg::Identity);
  return b == expected ? 0x00 : 0xFF;
}

bool Link::ProbeProgrammer() {
  for (const ProbeEntry& e : ProbeTable) {
    if (ProbePair(e.count, e.expected) != 0) return false;
  }
  return true;
}

}  // namespace qz
