// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/quote.h"

#include <cstddef>

namespace qz {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` and its
// code point, or 0 when the bytes there are not one.
size_t Utf8Sequence(std::string_view s, char32_t* code) {
  const auto lead = static_cast<unsigned char>(s[0]);
  struct Lead {
    unsigned char first, last;  // the lead bytes of this length
    size_t length;
    char32_t min;        // the smallest code point it may carry (no overlong form)
    unsigned char bits;  // the lead byte's bits of the code point
  };
  static constexpr Lead kLeads[] = {
      {0xC2, 0xDF, 2, 0x80, 0x1F}, {0xE0, 0xEF, 3, 0x800, 0x0F}, {0xF0, 0xF4, 4, 0x10000, 0x07}};
  const Lead* form = nullptr;
  for (const Lead& l : kLeads) {
    if (lead >= l.first && lead <= l.last) form = &l;
  }
  if (form == nullptr) return 0;
  const size_t length = form->length;
  *code = lead & form->bits;
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    *code = (*code << 6) | (b & 0x3F);
  }
  if (*code < form->min || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
  return length;
}

void Hex(unsigned char b, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

}  // namespace

bool IsBidiControl(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

std::string QuoteForMessage(std::string_view text) {
  std::string quoted(1, '\'');
  while (!text.empty()) {
    // Whole characters only: an escape or a UTF-8 sequence is never cut.
    if (quoted.size() > kMaxQuotedBytes) {
      quoted += "'...";
      return quoted;
    }
    const auto b = static_cast<unsigned char>(text[0]);
    if (b >= 0x80) {
      char32_t code = 0;
      const size_t length = Utf8Sequence(text, &code);
      // A C1 control (U+0080..U+009F) drives a terminal as an escape does; a
      // bidirectional control reorders the rest of the line on screen.
      const size_t take = length == 0 ? 1 : length;
      if (length == 0 || code < 0xA0 || IsBidiControl(code)) {
        for (size_t i = 0; i < take; ++i) Hex(static_cast<unsigned char>(text[i]), quoted);
      } else {
        quoted += text.substr(0, length);
      }
      text.remove_prefix(take);
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      Hex(b, quoted);
    } else if (b == '\\') {
      quoted += "\\\\";  // so that a written \x1B is told from an escaped one
    } else {
      quoted += static_cast<char>(b);
    }
    text.remove_prefix(1);
  }
  quoted += '\'';
  return quoted;
}

}  // namespace qz
