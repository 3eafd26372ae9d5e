// SPDX-License-Identifier: GPL-2.0-or-later
// Decimal numbers as a user writes them on the command line and in options.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz {

// Digits only, at least one: no sign, no blank, no 0x. A value past the
// largest uint64_t reads as that largest value, so that a range check
// refuses it rather than seeing a wrapped-around one.
std::optional<uint64_t> ParseDecimal(std::string_view text);

}  // namespace qz
