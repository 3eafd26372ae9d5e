// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/cp437.h"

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

// Nearest ASCII of the picture glyphs 0x00-0x1F and of 0x80-0xFF, sixteen a line.
constexpr char kAsciiLow[] =
    " oo*****#o#*****"   // 0x00: blank, faces, suits, bullet, circles, signs, notes, sun
    "><|!PS-|^v><L-^v";  // 0x10: pointers, arrows, pilcrow, section, bar, right angle
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--//!<>"   // 0xA0: inverted marks, not signs, fractions, guillemets
    ".:#|++++++|+++++"   // 0xB0: shades, then box drawing
    "++++-++++++++-++"   // 0xC0
    "+++++++++++#####"   // 0xD0: box drawing, then blocks
    "aBGpSsutFOOd8fen"   // 0xE0: Greek letters, infinity, intersection
    "=+><||/~o..vn2# ";  // 0xF0: relations, integral halves, degree, dots, root, square
static_assert(sizeof kAsciiLow == 32 + 1 && sizeof kAsciiHigh == 128 + 1);

// DEC special graphics: j ┘, k ┐, l ┌, m └, n ┼, q ─, t ├, u ┤, v ┴, w ┬, x │.
constexpr char kDecBoxes[] =
    "xuuukkuxkjjjk"    // 0xB3-0xBF
    "mvwtqnttmlvwtqn"  // 0xC0-0xCE
    "vvwwmmllnnjl";    // 0xCF-0xDA
static_assert(sizeof kDecBoxes == 0xDA - 0xB3 + 1 + 1);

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

char Cp437ToDecGraphics(uint8_t ch) { return ch >= 0xB3 && ch <= 0xDA ? kDecBoxes[ch - 0xB3] : '\0'; }

char Cp437ToAscii(uint8_t ch) {
  if (ch < 0x20) return kAsciiLow[ch];
  if (ch == 0x7F) return '^';  // the house
  if (ch < 0x80) return static_cast<char>(ch);
  return kAsciiHigh[ch - 0x80];
}

}  // namespace qz
