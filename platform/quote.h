// Outside text shown in a message: single-quoted, with control bytes and
// DEL written as \xHH, so that it stays on one line and cannot drive the
// terminal.
#pragma once
#include <string>
#include <string_view>

namespace qz {

std::string QuoteForMessage(std::string_view text);

}  // namespace qz
