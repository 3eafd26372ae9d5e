// SPDX-License-Identifier: GPL-2.0-or-later
// The printer-port addresses and decimal numbers as users write them: the
// one parser of each that the command line and the simulator's options share.
#include "platform/ports/printer_ports.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/host/decimal.h"

namespace qz {
namespace {

struct AddressCase {
  const char* name;
  const char* text;
  // Position in kPrinterPortBases, counted from 0, so LPT1 is 0. Empty when the text is not a port
  // address.
  std::optional<uint16_t> index;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.name << ": '" << c.text << "' -> " << (c.index ? std::to_string(*c.index) : "nothing");
}

class PrinterPortAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(PrinterPortAddress, GivesThePortIndexOrNothing) {
  EXPECT_EQ(ParsePrinterPortAddress(GetParam().text), GetParam().index);
  // An index is used to subscript the table, so each one returned must lie inside it. The guard
  // keeps an empty optional from being dereferenced.
  if (GetParam().index) {
    EXPECT_LT(*GetParam().index, std::size(kPrinterPortBases));
  }
}

// Shared by both tables of cases in this file, as nullopt converts to an optional of either value
// type.
constexpr auto kNone = std::nullopt;

// Digits are read as hexadecimal with or without 0x, so 888, the decimal form of 0x378, is
// refused. The match is on the whole text: a leading zero, a blank or an extra digit gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrinterPortAddress,
    ::testing::Values(AddressCase{"hex_lpt1", "3BC", 0}, AddressCase{"lower_case", "3bc", 0},
                      AddressCase{"with_0x", "0x3BC", 0}, AddressCase{"with_0X_mixed_case", "0X3bc", 0},
                      AddressCase{"lpt1", "LPT1", 0}, AddressCase{"lpt1_lower_case", "lpt1", 0},
                      AddressCase{"hex_lpt2", "378", 1}, AddressCase{"with_0x_lpt2", "0x378", 1},
                      AddressCase{"lpt2_mixed_case", "Lpt2", 1}, AddressCase{"hex_lpt3", "278", 2},
                      AddressCase{"with_0x_lpt3", "0x278", 2}, AddressCase{"lpt3", "LPT3", 2},
                      AddressCase{"empty", "", kNone}, AddressCase{"bare_0x", "0x", kNone},
                      AddressCase{"x_without_0", "x378", kNone}, AddressCase{"leading_zero", "0x0378", kNone},
                      AddressCase{"blank_after", "378 ", kNone}, AddressCase{"blank_before", " 378", kNone},
                      AddressCase{"lpt4", "LPT4", kNone}, AddressCase{"lpt0", "LPT0", kNone},
                      AddressCase{"0x_before_lpt", "0xLPT1", kNone}, AddressCase{"other_port", "888", kNone},
                      AddressCase{"cut_short", "3B", kNone}, AddressCase{"one_digit_more", "2780", kNone},
                      AddressCase{"lpt_without_number", "LPT", kNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterPortAddress, EveryIndexNamesItsBase) {
  // This ties the indexes to real addresses, which the table of cases alone does not: a reordered
  // kPrinterPortBases would fail here. The texts must be ones that parse, since the result is
  // dereferenced unchecked.
  EXPECT_EQ(kPrinterPortBases[*ParsePrinterPortAddress("LPT1")], 0x3BC);
  EXPECT_EQ(kPrinterPortBases[*ParsePrinterPortAddress("lpt2")], 0x378);
  EXPECT_EQ(kPrinterPortBases[*ParsePrinterPortAddress("0x278")], 0x278);
}

struct DecimalCase {
  const char* name;
  const char* text;
  // Empty for text that is not purely digits, which differs from a value of 0.
  std::optional<uint64_t> value;
};

void PrintTo(const DecimalCase& c, std::ostream* os) {
  *os << c.name << ": '" << c.text << "' -> " << (c.value ? std::to_string(*c.value) : "nothing");
}

class Decimal : public ::testing::TestWithParam<DecimalCase> {};

// A number too large for 64 bits is still a number, so it gives the largest value and not an empty
// result.
TEST_P(Decimal, TakesDigitsOnlyAndSaturates) { EXPECT_EQ(ParseDecimal(GetParam().text), GetParam().value); }

constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();

// 18446744073709551616 is 2 to the power 64, which would wrap to 0 in plain arithmetic and must
// give kLargest. The largest value itself gives the same result, so a caller cannot tell the two
// apart. Leading zeros are accepted here, unlike in a port address.
INSTANTIATE_TEST_SUITE_P(
    Texts, Decimal,
    ::testing::Values(DecimalCase{"zero", "0", 0}, DecimalCase{"one", "1", 1}, DecimalCase{"leading_zeros", "007", 7},
                      DecimalCase{"billion", "1000000000", 1000000000},
                      DecimalCase{"largest", "18446744073709551615", kLargest},
                      DecimalCase{"one_past_largest", "18446744073709551616", kLargest},
                      DecimalCase{"far_past_largest", "99999999999999999999999999", kLargest},
                      DecimalCase{"empty", "", kNone}, DecimalCase{"sign", "+1", kNone},
                      DecimalCase{"minus", "-1", kNone}, DecimalCase{"hex", "0x10", kNone},
                      DecimalCase{"blank_after", "3 ", kNone}, DecimalCase{"blank_before", " 3", kNone},
                      DecimalCase{"letter_after", "8x", kNone}, DecimalCase{"fraction", "1.5", kNone}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz
