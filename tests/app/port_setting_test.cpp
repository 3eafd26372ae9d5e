// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_setting.h"

#include <gtest/gtest.h>

#include "tests/support/program_fixture.h"

namespace qz {
namespace {

using test::ProgramFixture;

// Pins down how the port index travels between the two setting files and the program's settings.
// Each row of a table puts file contents into the fixture's map, and ReadPortSetting must then
// take access.dat's number if it lies in 0 to 2, else QZCHECK.dat's, else leave 2. ScanHexShort is
// tested alone for the number syntax behind those reads. The WritePortSetting tests compare exact
// bytes, because the two files are written in different ways, and the last one reads its own
// result back.
struct ReadCase {
  const char* name;
  // nullopt keeps the file out of the map, so it does not exist for the read; a string is the
  // file's whole content, line end included.
  std::optional<std::string> main;    // "QZCHECK.dat"
  std::optional<std::string> access;  // "access.dat"
  uint16_t portIndex;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name << ": QZCHECK.dat " << ::testing::PrintToString(c.main) << ", access.dat "
      << ::testing::PrintToString(c.access) << " -> index " << c.portIndex;
}

class ReadPortSettingTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  ProgramFixture fx;
};

TEST_P(ReadPortSettingTest, TakesTheValidValueWithAccessFirst) {
  const ReadCase& c = GetParam();
  if (c.main) fx.files.files["QZCHECK.dat"] = *c.main;
  if (c.access) fx.files.files["access.dat"] = *c.access;
  // The test sets no PortIndex of its own: the 2 expected without a valid number is what the
  // fixture and the read leave there.
  ReadPortSetting(fx.program);
  EXPECT_EQ(fx.program.settings.PortIndex, c.portIndex);
}

// The first field becomes the test's name, so it must be unique and made of letters, digits and
// underscores. Numbers are hexadecimal: "10001" is 65537, which cut to 16 bits would be 1, so the
// expected 0 shows that the value was refused and QZCHECK.dat's taken.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadPortSettingTest,
    ::testing::Values(ReadCase{"neither", std::nullopt, std::nullopt, 2},
                      ReadCase{"main_only", std::string("1\r\n"), std::nullopt, 1},
                      ReadCase{"access_wins", std::string("1\r\n"), std::string("0\r\n"), 0},
                      ReadCase{"access_out_of_range", std::string("1\r\n"), std::string("5\r\n"), 1},
                      ReadCase{"access_one_past_the_table", std::string("1\r\n"), std::string("3\r\n"), 1},
                      ReadCase{"main_one_past_the_table", std::string("3\r\n"), std::nullopt, 2},
                      ReadCase{"access_negative", std::string("1\r\n"), std::string("-1\r\n"), 1},
                      ReadCase{"access_no_number", std::string("1\r\n"), std::string("port\r\n"), 1},
                      ReadCase{"access_empty", std::string("1\r\n"), std::string(""), 1},
                      ReadCase{"main_out_of_range", std::string("7\r\n"), std::nullopt, 2},
                      ReadCase{"leading_blank_lines", std::string("\r\n\r\n   0\r\n"), std::nullopt, 0},
                      ReadCase{"unix_line_end", std::string("1\n"), std::nullopt, 1},
                      ReadCase{"rest_ignored", std::string("2junk\r\n9\r\n"), std::string("0001\r\n"), 1},
                      ReadCase{"hex_letter_too_big", std::string("A\r\n"), std::nullopt, 2},
                      // Values that scanf's "%hx" wraps around into 0 to 2 stay out of range.
                      ReadCase{"access_minus_ffff", std::string("0\r\n"), std::string("-FFFF\r\n"), 0},
                      ReadCase{"access_past_16_bits", std::string("0\r\n"), std::string("10001\r\n"), 0},
                      ReadCase{"access_minus_2_to_the_32", std::string("0\r\n"), std::string("-100000000\r\n"), 0},
                      ReadCase{"main_minus_fffe", std::string("-FFFE\r\n"), std::nullopt, 2},
                      ReadCase{"main_2_to_the_32_plus_1", std::string("100000001\r\n"), std::nullopt, 2},
                      ReadCase{"main_many_digits", std::string("1") + std::string(40, '0') + "2\r\n", std::nullopt, 2},
                      ReadCase{"main_minus_zero", std::string("-0\r\n"), std::nullopt, 0},
                      ReadCase{"main_leading_zeros", std::string("00000000000000000001\r\n"), std::nullopt, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanHexShort, ReadsLikeScanfHx) {
  EXPECT_EQ(ScanHexShort("  1f"), 0x1F);
  EXPECT_EQ(ScanHexShort("0x2"), 2);
  EXPECT_EQ(ScanHexShort("+2"), 2);
  EXPECT_EQ(ScanHexShort("FFFF"), 0xFFFF);
  // A minus sign alone does not refuse the number; zero stays in range with it.
  EXPECT_EQ(ScanHexShort("-0"), 0);
  // Where scanf wraps around, the number is out of range.
  EXPECT_EQ(ScanHexShort("-1"), std::nullopt);
  EXPECT_EQ(ScanHexShort("12345"), std::nullopt);
  // One more than the FFFF accepted above, so the first value that no longer fits.
  EXPECT_EQ(ScanHexShort("10000"), std::nullopt);
  EXPECT_EQ(ScanHexShort(""), std::nullopt);
  EXPECT_EQ(ScanHexShort("  \r\n"), std::nullopt);
  EXPECT_EQ(ScanHexShort("g1"), std::nullopt);
}

TEST(WritePortSetting, WritesTheDosByteFormatAndNeverCreatesAccess) {
  ProgramFixture fx;
  fx.program.settings.PortIndex = 1;
  WritePortSetting(fx.program);
  EXPECT_EQ(fx.files.files.at("QZCHECK.dat"), "1\r\n");
  EXPECT_EQ(fx.files.files.count("access.dat"), 0u);
}

TEST(WritePortSetting, UpdatesAnExistingAccessFileInPlace) {
  ProgramFixture fx;
  fx.files.files["access.dat"] = "0002\r\n";
  fx.files.files["QZCHECK.dat"] = "2\r\nold content\r\n";
  fx.program.settings.PortIndex = 1;
  WritePortSetting(fx.program);
  // The new three bytes replace "000" and the old tail "2\r\n" stays, because this file is
  // overwritten from its start without being cut.
  EXPECT_EQ(fx.files.files.at("access.dat"), "1\r\n2\r\n");
  EXPECT_EQ(fx.files.files.at("QZCHECK.dat"), "1\r\n") << "mode w empties the file first";
  // The leftover second line must not count: the first number in access.dat is the setting.
  ReadPortSetting(fx.program);
  EXPECT_EQ(fx.program.settings.PortIndex, 1);
}

}  // namespace
}  // namespace qz
