// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/printer_ports.h"

#include "platform/host/ascii.h"

namespace qz {

// Matches the text against a table kept in the order of kPrinterPortBases, so the row number is
// the result: "0x378" and "lpt2" both give 1. The 0x is dropped for the hex form only, so "0xLPT2"
// is refused.
std::optional<uint16_t> ParsePrinterPortAddress(std::string_view text) {
  static constexpr std::string_view kNames[][2] = {{"3BC", "LPT1"}, {"378", "LPT2"}, {"278", "LPT3"}};
  static_assert(std::size(kNames) == std::size(kPrinterPortBases));
  std::string_view hex = text;
  if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  for (size_t index = 0; index < std::size(kNames); ++index) {
    if (SameIgnoringCase(hex, kNames[index][0]) || SameIgnoringCase(text, kNames[index][1])) {
      return static_cast<uint16_t>(index);
    }
  }
  return std::nullopt;
}

}  // namespace qz
