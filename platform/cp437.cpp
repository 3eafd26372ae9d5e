#include "platform/cp437.h"

#include <array>

namespace qz {
namespace {

struct Utf8Glyph {
  char bytes[4] = {};
  uint8_t size = 0;
};

constexpr Utf8Glyph EncodeUtf8(char32_t cp) {
  Utf8Glyph g;
  auto put = [&g](unsigned v) { g.bytes[g.size++] = static_cast<char>(v); };
  if (cp < 0x80) {
    put(static_cast<unsigned>(cp));
  } else if (cp < 0x800) {
    put(0xC0 | static_cast<unsigned>(cp >> 6));
    put(0x80 | static_cast<unsigned>(cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | static_cast<unsigned>(cp >> 12));
    put(0x80 | static_cast<unsigned>((cp >> 6) & 0x3F));
    put(0x80 | static_cast<unsigned>(cp & 0x3F));
  } else {
    put(0xF0 | static_cast<unsigned>(cp >> 18));
    put(0x80 | static_cast<unsigned>((cp >> 12) & 0x3F));
    put(0x80 | static_cast<unsigned>((cp >> 6) & 0x3F));
    put(0x80 | static_cast<unsigned>(cp & 0x3F));
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> kGlyphs = [] {
  std::array<Utf8Glyph, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const char32_t cp = kCp437ToUnicode[i] == 0x00A0 ? U' ' : kCp437ToUnicode[i];
    t[static_cast<size_t>(i)] = EncodeUtf8(cp);
  }
  return t;
}();

// Characters outside the code page that are typed for one of its glyphs.
struct LookAlike {
  char32_t cp;
  uint8_t code;
};
constexpr LookAlike kLookAlikes[] = {
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for micro sign
    {0x2126, 0xEA},  // ohm sign for Omega
    {0x2211, 0xE4},  // n-ary sum for Sigma
    {0x2205, 0xED},  // empty set for phi
};

}  // namespace

std::string_view Cp437Glyph(uint8_t ch) {
  const Utf8Glyph& g = kGlyphs[ch];
  return {g.bytes, g.size};
}

std::string Cp437ToUtf8(uint8_t ch) { return std::string(Cp437Glyph(ch)); }

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  for (int i = 1; i < 256; ++i) {
    if (i == 0x20) continue;
    if (kCp437ToUnicode[i] == cp) return static_cast<uint8_t>(i);
  }
  for (const LookAlike& l : kLookAlikes) {
    if (l.cp == cp) return l.code;
  }
  return std::nullopt;
}

}  // namespace qz
