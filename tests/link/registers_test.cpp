// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/registers.h"

#include <gtest/gtest.h>

#include "link/port_link.h"
#include "tests/support/link_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/register_ops.h"

namespace qz {
namespace {

using test::LinkFixture;
using test::RegisterOps;

// The 25 writes that each reset makes before it knows the board. The order counts, since the lists
// are compared element by element: F7 is written twice, first 00 and then 10, the second time only
// after F6 has received 80.
const std::vector<std::string> kCommonWrites = {
    "W E5 00", "W E6 00", "W E7 00", "W E0 FF", "W E1 FF", "W E2 FF", "W E3 FF", "W E4 FF", "W ED 00",
    "W EE 00", "W F0 00", "W F1 00", "W F2 00", "W F3 00", "W F4 00", "W E8 00", "W E9 00", "W EA 00",
    "W EB 00", "W EC 00", "W F5 00", "W EF 00", "W F7 00", "W F6 80", "W F7 10"};

// A board's answer from register 00, the variant number it stands for and the writes that follow
// for that variant alone. An unknown code gives variant 0 and no module writes.
struct VariantCase {
  uint8_t code;
  uint16_t variant;
  std::vector<std::string> moduleWrites;
};

void PrintTo(const VariantCase& c, std::ostream* os) {
  *os << "code " << test::Hex(c.code) << " -> variant " << c.variant << ", module writes "
      << ::testing::PrintToString(c.moduleWrites);
}

class ResetTest : public ::testing::TestWithParam<VariantCase> {
 protected:
  LinkFixture fx;
};

TEST_P(ResetTest, WritesTheSafeStateThenTheVariantsModuleRegisters) {
  const VariantCase& c = GetParam();
  fx.link.PortBase = 0x278;
  // No code maps to 7, so a reset that left the old variant in place would be caught, above all
  // for the unknown codes that must give 0.
  fx.link.BoardVariant = 7;
  fx.port.QueueRegisterRead(c.code);
  fx.link.ResetProgrammer();
  std::vector<std::string> expected = kCommonWrites;
  // The code is read after the common writes and before the module writes, which depend on it. It
  // is formatted as two hex digits to match the trace, so code 8 becomes "R 00 = 08".
  expected.push_back("R 00 = " + [&] {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", c.code);
    return std::string(b);
  }());
  expected.insert(expected.end(), c.moduleWrites.begin(), c.moduleWrites.end());
  // The reset closes with a wait of 50 units, also when the board is unknown and no module
  // register was written.
  expected.push_back("delay 50");
  EXPECT_EQ(RegisterOps(fx.trace.lines, 0x278), expected);
  EXPECT_EQ(fx.link.BoardVariant, c.variant);
}

// Variant 3 writes register 00 between 04 and 05, so its list is not in ascending order. The
// unknown codes include 81, 09 and 0B, which differ from a known code in a single bit.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResetTest,
    ::testing::Values(
        VariantCase{0x01, 1, {"W 01 00", "W 02 00", "W 03 00", "W 04 00", "W 05 00", "W 06 FF", "W 07 00"}},
        VariantCase{0x08,
                    2,
                    {"W 01 FF", "W 02 00", "W 03 00", "W 04 00", "W 05 00", "W 06 00", "W 07 00", "W 08 00", "W 09 00",
                     "W 0A 00"}},
        VariantCase{0x0A,
                    3,
                    {"W 01 FF", "W 02 FF", "W 03 FF", "W 04 FF", "W 00 00", "W 05 00", "W 06 00", "W 07 00", "W 08 00",
                     "W 09 00", "W 0A 00", "W 0B 00", "W 0C 00", "W 0D 00", "W 0E 00", "W 0F 00"}},
        // Codes are compared as whole bytes.
        VariantCase{0x81, 0, {}}, VariantCase{0x09, 0, {}}, VariantCase{0x0B, 0, {}}, VariantCase{0xFF, 0, {}}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return "code" + test::Hex(info.param.code); });

TEST(ReapplyVariantOneDefaults, WritesOnlyOnVariantOne) {
  LinkFixture fx;
  fx.link.PortBase = 0x278;
  // All three variants share one trace, which must still be empty after the last of them.
  for (uint16_t v : {0, 2, 3}) {
    fx.link.BoardVariant = v;
    fx.link.ReapplyVariantOneDefaults();
  }
  EXPECT_TRUE(fx.trace.lines.empty());
  fx.link.BoardVariant = 1;
  fx.link.ReapplyVariantOneDefaults();
  // The order is F7 and then F6, the reverse of the way the reset's common writes end.
  EXPECT_EQ(RegisterOps(fx.trace.lines, 0x278), (std::vector<std::string>{"W F7 10", "W F6 80"}));
}

}  // namespace
}  // namespace qz
