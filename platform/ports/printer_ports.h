// SPDX-License-Identifier: GPL-2.0-or-later
// The three printer-port addresses the backends serve (data register; the
// status register is at +1, the control register at +2).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

inline constexpr uint16_t kPrinterPortBases[] = {0x3BC, 0x378, 0x278};

// A printer-port address as a user writes it (--address, the simulator's
// at=): 3BC, 378 or 278 with or without 0x, or LPT1, LPT2, LPT3, in any
// letter case. Its index into kPrinterPortBases; nothing for other text.
std::optional<uint16_t> ParsePrinterPortAddress(std::string_view text);
// The forms ParsePrinterPortAddress takes, as messages name them.
inline constexpr std::string_view kPrinterPortAddressForms = "3BC, 378 or 278 (0x optional) or LPT1, LPT2, LPT3";

constexpr bool IsPrinterControlPort(uint16_t port) {
  for (uint16_t base : kPrinterPortBases) {
    if (port == base + 2) return true;
  }
  return false;
}

// The printer ports a backend serves, each an Entry with a `base` member,
// found by any of their three register addresses. Fixed room, no heap, so
// that clean-up hooks can walk it from a signal handler.
template <typename Entry, int N = 8>
class PortBaseTable {
 public:
  // The entry of `base`, added when new; null when the table is full.
  Entry* Add(uint16_t base) {
    for (int i = 0; i < count_; ++i) {
      if (entries_[i].base == base) return &entries_[i];
    }
    if (count_ == N) return nullptr;
    Entry& e = entries_[count_++];
    e.base = base;
    return &e;
  }
  // The entry whose registers hold `port`, and the register's offset (0..2).
  Entry* Find(uint16_t port, uint16_t* offset = nullptr) {
    for (int i = 0; i < count_; ++i) {
      if (port >= entries_[i].base && port - entries_[i].base <= 2) {
        if (offset != nullptr) *offset = static_cast<uint16_t>(port - entries_[i].base);
        return &entries_[i];
      }
    }
    return nullptr;
  }
  Entry* begin() { return entries_.data(); }
  Entry* end() { return entries_.data() + count_; }

 private:
  std::array<Entry, N> entries_{};
  int count_ = 0;
};

// An I/O address as messages write it: "0x378", "0x3BC".
inline std::string PortAddressText(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", value);
  return buf;
}

}  // namespace qz
