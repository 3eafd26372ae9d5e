// SPDX-License-Identifier: GPL-2.0-or-later
// Outside text shown in a message: single-quoted, with control bytes, DEL,
// the C1 controls, the bidirectional controls and bytes that are not UTF-8
// written as \xHH (a backslash as \\), so that it stays on one line and
// cannot drive the terminal or reorder the line. Well-formed UTF-8 text
// passes as it is. A text longer than kMaxQuotedBytes quoted is cut there,
// at a character's end, and "..." follows the closing quote.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

inline constexpr size_t kMaxQuotedBytes = 200;

std::string QuoteForMessage(std::string_view text);

// U+061C, U+200E, U+200F, U+202A..U+202E and U+2066..U+2069: the marks,
// embeddings, overrides and isolates that change the order a terminal shows.
bool IsBidiControl(char32_t code);

}  // namespace qz
