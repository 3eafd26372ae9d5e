// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/quote.h"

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
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteForMessage(c.text), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace qz
