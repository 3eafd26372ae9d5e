/*
 * Checks the code page table, the two ways of getting a code's UTF-8 glyph and the mapping back
 * from Unicode, against each other and against glyphs written out by hand. A small decoder of its
 * own turns UTF-8 into code points, so that the table can be compared with text. Codes 0x00 and
 * 0xFF need care throughout, since both show as a blank.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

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
    // Zero marks a byte that can't start a character: 0x80 to 0xBF only continue one, and 0xC0 and
    // 0xC1 would be overlong forms of ASCII.
    const int n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) return {};
    // The mask strips the length marker from the lead byte. For C3 A9, n is 2 and the mask 0x1F,
    // leaving 3; the loop then makes 3 << 6 | 0x29 = 0xE9.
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
  // Stops the test before the loop indexes the vector, which is empty if the literal didn't
  // decode.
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
    EXPECT_EQ(Cp437ToUtf8(c.code), c.utf8) << "code 0x" << std::hex << int{c.code};
    EXPECT_EQ(Cp437Glyph(c.code), c.utf8) << "code 0x" << std::hex << int{c.code};
  }
}

TEST(Cp437, EveryGlyphIsOnePrintableCharacterMatchingTheTable) {
  std::set<std::string> seen;
  for (int code = 0; code < 256; ++code) {
    const std::string glyph = Cp437ToUtf8(static_cast<uint8_t>(code));
    const auto cps = DecodeUtf8(glyph);
    ASSERT_EQ(cps.size(), 1u) << "code " << code;
    EXPECT_GE(cps[0], U' ') << "code " << code;
    EXPECT_NE(cps[0], U'\x7F') << "code " << code;
    // The table keeps a no-break space for 0xFF, while the glyph drawn is a plain one.
    const char32_t want = (code == 0xFF) ? U' ' : kCp437ToUnicode[code];
    EXPECT_EQ(cps[0], want) << "code " << code;
    // With these two left out, 0x20 is the only blank in the set.
    if (code != 0x00 && code != 0xFF) {
      EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    }
  }
}

TEST(Cp437, TypedCharactersMapBackToTheirCodes) {
  // Starts at 1 because code 0 shares its blank with 0x20, and a blank maps back to 0x20.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[code]), std::optional<uint8_t>(static_cast<uint8_t>(code)))
        << "code " << code;
  }
  struct Case {
    char32_t cp;
    std::optional<uint8_t> code;
  };
  // Greek beta, 0x03B2, also reaches 0xE1, whose glyph is ß. An empty code means there is no
  // match; 0x0080 shows that a code point isn't simply taken over as the code of the same number.
  const Case cases[] = {
      {U' ', 0x20}, {U'a', 'a'},  {U'\r', 0x0D}, {U'\x7F', 0x7F}, {0x00A0, 0xFF}, {0x03B2, 0xE1}, {0x2126, 0xEA},
      {0x20AC, {}}, {0x4E2D, {}}, {0x1F600, {}}, {0x00C0, {}},    {0x0080, {}},   {0xFFFD, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnicodeToCp437(c.cp), c.code) << "U+" << std::hex << static_cast<uint32_t>(c.cp);
  }
}

}  // namespace
}  // namespace qz
