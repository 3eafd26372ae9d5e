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
      {"caf\xC3\xA9", "'caf\xC3\xA9'"},  // bytes above 0x7F pass: a UTF-8 name stays readable
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteForMessage(c.text), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace qz
