#include "platform/quote.h"

namespace qz {

std::string QuoteForMessage(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string quoted(1, '\'');
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      quoted += "\\x";
      quoted += kDigits[b >> 4];
      quoted += kDigits[b & 0x0F];
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace qz
