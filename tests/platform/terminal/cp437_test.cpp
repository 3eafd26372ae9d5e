// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace qz {
namespace {

// Code points of a UTF-8 string; an empty result for malformed input.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the sequence length. Continuation bytes and the leads 0xC0 and 0xC1,
    // which could only begin overlong forms, get 0 and are rejected below together with sequences
    // cut short by the end of the string.
    const int n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) return {};
    // The shift leaves just the payload bits of the lead byte. For E2 98 BA, n is 3 and the mask
    // 0x0F, so cp goes 0x2, 0x98, 0x263A as each later byte adds six bits.
    char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) return {};
      cp = cp << 6 | (c & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

TEST(Cp437, ControlCodesHaveTheirPictureGlyphs) {
  const auto pictures = DecodeUtf8("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  // Must be fatal, because the loop indexes pictures by code - 1 up to 30.
  ASSERT_EQ(pictures.size(), 31u);
  for (int code = 1; code < 0x20; ++code) {
    EXPECT_EQ(kCp437ToUnicode[code], pictures[static_cast<size_t>(code - 1)]) << "code " << code;
  }
}

TEST(Cp437, GlyphsOfTheCodesTheScreenUses) {
  struct Case {
    uint8_t code;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "}, {0x20, " "}, {'A', "A"},  {'~', "~"},  {0x7F, "⌂"}, {0x80, "Ç"}, {0x82, "é"},
      {0x9B, "¢"}, {0xB0, "░"}, {0xB3, "│"}, {0xBA, "║"}, {0xBB, "╗"}, {0xBF, "┐"}, {0xC0, "└"},
      {0xC4, "─"}, {0xC5, "┼"}, {0xC9, "╔"}, {0xCD, "═"}, {0xD3, "╙"}, {0xD6, "╓"}, {0xB7, "╖"},
      {0xBD, "╜"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xEA, "Ω"}, {0xF1, "±"},
      {0xF8, "°"}, {0xFA, "·"}, {0xFD, "²"}, {0xFE, "■"}, {0xFF, " "},
  };
  for (const Case& c : cases) {
    // The int conversion makes the message show a number; a streamed uint8_t would appear as a
    // character.
    EXPECT_EQ(Cp437ToUtf8(c.code), c.utf8) << "code 0x" << std::hex << int{c.code};
    EXPECT_EQ(Cp437Glyph(c.code), c.utf8) << "code 0x" << std::hex << int{c.code};
  }
}

TEST(Cp437, EveryGlyphIsOnePrintableCharacterMatchingTheTable) {
  std::set<std::string> seen;
  for (int code = 0; code < 256; ++code) {
    const std::string glyph = Cp437ToUtf8(static_cast<uint8_t>(code));
    const auto cps = DecodeUtf8(glyph);
    // Malformed UTF-8 decodes to an empty vector, so this catches it too and keeps cps[0] valid.
    ASSERT_EQ(cps.size(), 1u) << "code " << code;
    EXPECT_GE(cps[0], U' ') << "code " << code;
    EXPECT_NE(cps[0], U'\x7F') << "code " << code;
    // The table entry for 0xFF is not a plain space, since the round trip below needs it to map
    // back to 0xFF while U' ' maps to 0x20. On output it is still drawn as a space.
    const char32_t want = (code == 0xFF) ? U' ' : kCp437ToUnicode[code];
    EXPECT_EQ(cps[0], want) << "code " << code;
    // Codes 0x00 and 0xFF look like the space of 0x20, so they are left out of the uniqueness
    // check.
    if (code != 0x00 && code != 0xFF) {
      EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    }
  }
}

TEST(Cp437, TypedCharactersMapBackToTheirCodes) {
  // Starts at 1 because code 0 shares the space with 0x20, and a typed space has to give 0x20.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[code]), std::optional<uint8_t>(static_cast<uint8_t>(code)))
        << "code " << code;
  }
  struct Case {
    char32_t cp;
    std::optional<uint8_t> code;
  };
  // Several characters may reach one code: U+000D gives 0x0D just as the note glyph of that code
  // does, and beta U+03B2 gives 0xE1, drawn as ß. Characters without a code give an empty
  // optional, and U+0080 shows that values from 0x80 up are not passed through as codes.
  const Case cases[] = {
      {U' ', 0x20}, {U'a', 'a'},  {U'\r', 0x0D}, {U'\x7F', 0x7F}, {0x00A0, 0xFF}, {0x03B2, 0xE1}, {0x2126, 0xEA},
      {0x20AC, {}}, {0x4E2D, {}}, {0x1F600, {}}, {0x00C0, {}},    {0x0080, {}},   {0xFFFD, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnicodeToCp437(c.cp), c.code) << "U+" << std::hex << static_cast<uint32_t>(c.cp);
  }
}

// The arms of a box-drawing glyph: which of up, down, left and right it
// reaches, whether the lines are single or double.
struct Arms {
  bool up = false, down = false, left = false, right = false;
  bool operator==(const Arms&) const = default;
};

// Lets gtest print a mismatch as letters, such as "udr" for a tee pointing right.
std::ostream& operator<<(std::ostream& os, const Arms& a) {
  return os << (a.up ? "u" : "") << (a.down ? "d" : "") << (a.left ? "l" : "") << (a.right ? "r" : "");
}

// Letter order does not matter, and every letter other than u, d and l sets right, so pass nothing
// but these four.
Arms ArmsOf(std::string_view udlr) {
  Arms a;
  for (char c : udlr) {
    (c == 'u' ? a.up : c == 'd' ? a.down : c == 'l' ? a.left : a.right) = true;
  }
  return a;
}

// The box-drawing glyphs of the code page, by their Unicode names.
Arms UnicodeBoxArms(char32_t cp) {
  struct Glyph {
    char32_t cp;
    const char* arms;
  };
  // Single, double and mixed lines of one shape share their arms: 0x2500 and 0x2550 are both "lr".
  // That lets a single DEC line stand for a double one in the comparison.
  static const Glyph glyphs[] = {
      {0x2500, "lr"},  {0x2502, "ud"},   {0x250C, "dr"},   {0x2510, "dl"},   {0x2514, "ur"},   {0x2518, "ul"},
      {0x251C, "udr"}, {0x2524, "udl"},  {0x252C, "dlr"},  {0x2534, "ulr"},  {0x253C, "udlr"}, {0x2550, "lr"},
      {0x2551, "ud"},  {0x2552, "dr"},   {0x2553, "dr"},   {0x2554, "dr"},   {0x2555, "dl"},   {0x2556, "dl"},
      {0x2557, "dl"},  {0x2558, "ur"},   {0x2559, "ur"},   {0x255A, "ur"},   {0x255B, "ul"},   {0x255C, "ul"},
      {0x255D, "ul"},  {0x255E, "udr"},  {0x255F, "udr"},  {0x2560, "udr"},  {0x2561, "udl"},  {0x2562, "udl"},
      {0x2563, "udl"}, {0x2564, "dlr"},  {0x2565, "dlr"},  {0x2566, "dlr"},  {0x2567, "ulr"},  {0x2568, "ulr"},
      {0x2569, "ulr"}, {0x256A, "udlr"}, {0x256B, "udlr"}, {0x256C, "udlr"},
  };
  for (const Glyph& g : glyphs) {
    if (g.cp == cp) return ArmsOf(g.arms);
  }
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded and an armless result returned.
  ADD_FAILURE() << "no box glyph U+" << std::hex << static_cast<uint32_t>(cp);
  return {};
}

// The line-drawing characters of the DEC special graphics set.
std::optional<Arms> DecArms(char c) {
  switch (c) {
    case 'j':
      return ArmsOf("ul");
    case 'k':
      return ArmsOf("dl");
    case 'l':
      return ArmsOf("dr");
    case 'm':
      return ArmsOf("ur");
    case 'n':
      return ArmsOf("udlr");
    case 'q':
      return ArmsOf("lr");
    case 't':
      return ArmsOf("udr");
    case 'u':
      return ArmsOf("udl");
    case 'v':
      return ArmsOf("ulr");
    case 'w':
      return ArmsOf("dlr");
    case 'x':
      return ArmsOf("ud");
    // Also covers '\0', so a frame code without a DEC line stops the test at its ASSERT_TRUE.
    default:
      return std::nullopt;
  }
}

// The bounds are the Unicode Box Drawing block; solid blocks such as 0xDB (U+2588) fall outside
// it. The code indexes the table unchecked and must be 0 to 255.
bool IsBoxDrawing(int code) { return kCp437ToUnicode[code] >= 0x2500 && kCp437ToUnicode[code] <= 0x257F; }

TEST(Cp437WithoutUtf8, EveryFrameGlyphIsTheDecLineOfTheSameShape) {
  int boxes = 0;
  for (int code = 0; code < 256; ++code) {
    const char dec = Cp437ToDecGraphics(static_cast<uint8_t>(code));
    if (!IsBoxDrawing(code)) {
      EXPECT_EQ(dec, '\0') << "code 0x" << std::hex << code << " is no line";
      continue;
    }
    ++boxes;
    const std::optional<Arms> arms = DecArms(dec);
    ASSERT_TRUE(arms) << "code 0x" << std::hex << code << " gives '" << dec << "'";
    EXPECT_EQ(*arms, UnicodeBoxArms(kCp437ToUnicode[code])) << "code 0x" << std::hex << code;
  }
  // The frame glyphs fill codes 0xB3 to 0xDA, 218 - 179 + 1 = 40 of them. Without this count, a
  // table that had lost its box glyphs could pass by returning '\0' throughout.
  EXPECT_EQ(boxes, 0xDA - 0xB3 + 1);
}

TEST(Cp437WithoutUtf8, EveryCodeHasAPrintableAsciiStandIn) {
  for (int code = 0; code < 256; ++code) {
    const char a = Cp437ToAscii(static_cast<uint8_t>(code));
    // Where char is signed, a byte from 0x80 up is negative and fails here; where it is unsigned,
    // it fails the upper bound.
    EXPECT_GE(a, 0x20) << "code 0x" << std::hex << code;
    EXPECT_LE(a, 0x7E) << "code 0x" << std::hex << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(a, static_cast<char>(code)) << "ASCII stays itself";
    }
    if (IsBoxDrawing(code)) {
      // Frames as ASCII art: lines along one axis as '-' or '|', the rest '+'.
      const Arms arms = UnicodeBoxArms(kCp437ToUnicode[code]);
      // So 0xCD (═) needs '-', 0xBA (║) needs '|', and corners, tees and crossings such as 0xC9
      // (╔) need '+'.
      const char want = arms == ArmsOf("lr") ? '-' : arms == ArmsOf("ud") ? '|' : '+';
      EXPECT_EQ(a, want) << "code 0x" << std::hex << code;
    }
  }
}

TEST(Cp437WithoutUtf8, TheNearestAsciiOfTheGlyphsTheScreensUse) {
  struct Case {
    uint8_t code;
    char ascii;
  };
  const Case cases[] = {
      {0x00, ' '}, {0xFF, ' '}, {0xFE, '#'}, {0xDB, '#'}, {0xDC, '#'}, {0xDF, '#'}, {0xB2, '#'}, {0xB0, '.'},
      {0xB1, ':'}, {0xF1, '+'}, {0xF8, 'o'}, {0xFA, '.'}, {0xFD, '2'}, {0x80, 'C'}, {0x81, 'u'}, {0x82, 'e'},
      {0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'}, {0xA4, 'n'}, {0xA5, 'N'}, {0xE1, 'B'}, {0xE6, 'u'}, {0xEA, 'O'},
      {0xE3, 'p'}, {0xF6, '/'}, {0xF2, '>'}, {0xF3, '<'}, {0xF7, '~'}, {0xAE, '<'}, {0xAF, '>'}, {0xA8, '?'},
      {0xAD, '!'}, {0x10, '>'}, {0x11, '<'}, {0x18, '^'}, {0x19, 'v'}, {0x1A, '>'}, {0x1B, '<'}, {0x07, '*'},
      {0x7F, '^'}, {0xC4, '-'}, {0xCD, '-'}, {0xBA, '|'}, {0xC9, '+'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToAscii(c.code), c.ascii) << "code 0x" << std::hex << int{c.code};
}

}  // namespace
}  // namespace qz
