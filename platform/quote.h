// SPDX-License-Identifier: GPL-2.0-or-later
// Outside text shown in a message: single-quoted, with control bytes, DEL,
// the C1 controls and bytes that are not UTF-8 written as \xHH (a backslash
// as \\), so that it stays on one line and cannot drive the terminal.
// Well-formed UTF-8 text passes as it is.
#pragma once
#include <string>
#include <string_view>

namespace qz {

std::string QuoteForMessage(std::string_view text);

}  // namespace qz
