// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/quote.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(QuoteForMessage, KeepsPrintableTextAndWritesControlBytesAsHex) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  const Case cases[] = {
      {"", "''"},
      {"sim:at=378", "'sim:at=378'"},
      {"a\nb", "'a\\x0Ab'"},
      {"\x1B[2J", "'\\x1B[2J'"},
      {std::string("x\0y", 3), "'x\\x00y'"},
      {"del\x7F", "'del\\x7F'"},
      {"caf\xC3\xA9", "'caf\xC3\xA9'"},  // a UTF-8 name stays readable
      {"\xE2\x96\xA0 \xF0\x9F\x94\x8C", "'\xE2\x96\xA0 \xF0\x9F\x94\x8C'"},
      {"\x9B"
       "2J",
       "'\\x9B2J'"},  // a lone C1 CSI byte: no UTF-8
      {"\xC2\x9B"
       "2J",
       "'\\xC2\\x9B2J'"},                              // U+009B, the CSI control, as UTF-8
      {"\xC2\xA0", "'\xC2\xA0'"},                      // U+00A0 is the first that passes
      {"\xC3", "'\\xC3'"},                             // cut short
      {"\xC0\xAF", "'\\xC0\\xAF'"},                    // an overlong '/'
      {"\xED\xA0\x80", "'\\xED\\xA0\\x80'"},           // a surrogate
      {"\xF4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'"},  // past U+10FFFF
      {"\xE2\x28\xA1", "'\\xE2(\\xA1'"},               // a bad continuation byte
      {"a\\x1B", "'a\\\\x1B'"},                        // a written backslash is doubled
      {"txt\xE2\x80\xAE"
       "exe",
       "'txt\\xE2\\x80\\xAEexe'"},  // U+202E, the right-to-left override
      {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
       "'\\xE2\\x80\\xAA\\xE2\\x81\\xA6\\xE2\\x81\\xA9\\xE2\\x80\\x8F\\xD8\\x9C'"},  // embedding, isolates, marks
      {"\xE2\x80\xAF\xE2\x81\xB0", "'\xE2\x80\xAF\xE2\x81\xB0'"},                    // U+202F, U+2070 pass
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteForMessage(c.text), c.quoted) << c.quoted;
}

// A long text is cut after kMaxQuotedBytes, never inside a character or an
// escape, and says so after its closing quote.
TEST(QuoteForMessage, CutsALongTextAtAWholeCharacter) {
  struct Case {
    std::string text;
    std::string unit;  // what each character of the text becomes
  };
  const Case cases[] = {{std::string(100000, 'a'), "a"},
                        {std::string(300, '\x1B'), "\\x1B"},
                        {[] {
                           std::string s;
                           for (int i = 0; i < 300; ++i) s += "\xC3\xA9";
                           return s;
                         }(),
                         "\xC3\xA9"}};
  for (const Case& c : cases) {
    const std::string quoted = QuoteForMessage(c.text);
    SCOPED_TRACE(quoted.substr(0, 20));
    ASSERT_LE(quoted.size(), kMaxQuotedBytes + 10);
    ASSERT_EQ(quoted.substr(quoted.size() - 4), "'...");
    const std::string inside = quoted.substr(1, quoted.size() - 5);
    EXPECT_GE(inside.size(), kMaxQuotedBytes - 10);
    EXPECT_EQ(inside.size() % c.unit.size(), 0u);
    for (size_t at = 0; at < inside.size(); at += c.unit.size()) ASSERT_EQ(inside.substr(at, c.unit.size()), c.unit);
  }
  EXPECT_EQ(QuoteForMessage(std::string(kMaxQuotedBytes - 1, 'b')), "'" + std::string(kMaxQuotedBytes - 1, 'b') + "'");
}

}  // namespace
}  // namespace qz
