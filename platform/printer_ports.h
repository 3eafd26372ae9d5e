// The three printer-port addresses the backends serve (data register; the
// status register is at +1, the control register at +2).
#pragma once
#include <cstdint>

namespace qz {

inline constexpr uint16_t kPrinterPortBases[] = {0x3BC, 0x378, 0x278};

constexpr bool IsPrinterControlPort(uint16_t port) {
  for (uint16_t base : kPrinterPortBases) {
    if (port == base + 2) return true;
  }
  return false;
}

}  // namespace qz
