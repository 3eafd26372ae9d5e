// SPDX-License-Identifier: GPL-2.0-or-later
// The socket picture: pin 1 top left, 1 to 20 down the left, 21 to 40 up the
// right, exactly one pin marked, the arrow on the marked pin's side.
#include "selftest/pin_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace qz {
namespace {

// How often the character stands in the twenty pin rows.
int CountInRows(const std::vector<std::string>& lines, char c) {
  int n = 0;
  for (size_t r = 2; r < 22 && r < lines.size(); ++r)
    n += static_cast<int>(std::count(lines[r].begin(), lines[r].end(), c));
  return n;
}

struct PinCase {
  int pin;
  int row;    // picture line of the pin (line 0 is the heading, 1 the top border)
  bool left;  // on the left side
};

// GoogleTest finds this by the argument's namespace and prints its text when a case fails, in
// place of the raw bytes.
void PrintTo(const PinCase& c, std::ostream* os) {
  *os << "pin " << c.pin << " on picture line " << c.row << (c.left ? ", left" : ", right");
}

class PinPictureTest : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinPictureTest, MarksThePinOnItsRowAndSideAndNamesIt) {
  const PinCase& c = GetParam();
  const std::vector<std::string> lines = PinPicture(c.pin);
  // Fatal on purpose: lines[22] and lines[c.row] are indexed below without a further check.
  ASSERT_EQ(lines.size(), 23u) << "heading, two borders, twenty rows";
  EXPECT_EQ(lines[0], "Pin " + std::to_string(c.pin) + " failed; the ZIF socket seen from above:");
  EXPECT_EQ(lines[1], lines[22]);
  EXPECT_EQ(CountInRows(lines, 'X'), 1);
  // Together with the one X this accounts for all forty pins, so a pin drawn twice or left out
  // shows up here.
  EXPECT_EQ(CountInRows(lines, 'o'), 39);
  const std::string& row = lines[static_cast<size_t>(c.row)];
  const size_t x = row.find('X');
  // The offsets below count from x, so the case has to stop here when the mark is not on the
  // expected line.
  ASSERT_NE(x, std::string::npos) << row;
  const std::string number = std::to_string(c.pin);
  const std::string arrowed = c.left ? "pin " + number + " ->" : "<- pin " + number;
  EXPECT_NE(row.find(arrowed), std::string::npos) << row;
  if (c.left) {
    EXPECT_LT(row.find(arrowed), row.find('|'));
    // On the left the number is right-aligned in two columns, then a blank, then the mark. For pin
    // 7 the two characters at x - 3 are " 7", for pin 20 they are "20".
    EXPECT_EQ(row.substr(x - 3, 2), (c.pin < 10 ? " " : "") + number) << "the number beside the mark: " << row;
  } else {
    EXPECT_GT(row.find(arrowed), row.rfind('|'));
    // On the right the order is mirrored: mark, blank, number. These pins run from 21 to 40, so
    // the number needs no padding.
    EXPECT_EQ(row.substr(x + 2, 2), number) << "the number beside the mark: " << row;
  }
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find_first_of("\r\x1b\t"), std::string::npos) << "plain text: " << l;
    EXPECT_NE(l.back(), ' ') << "no trailing blank: '" << l << "'";
  }
}

// Pins 1, 20, 21 and 40 are the four corners, where a slip of one row shows. Pin 7 adds a
// one-digit number inside the left side, pin 29 a pin inside the right side.
INSTANTIATE_TEST_SUITE_P(Pins, PinPictureTest,
                         ::testing::Values(PinCase{1, 2, true}, PinCase{7, 8, true}, PinCase{20, 21, true},
                                           PinCase{21, 21, false}, PinCase{29, 13, false}, PinCase{40, 2, false}),
                         [](const auto& info) { return "pin_" + std::to_string(info.param.pin); });

TEST(PinPicture, EveryPinNumberStandsOnceWhereTheSocketHasIt) {
  const std::vector<std::string> lines = PinPicture(33);
  // The two numbers of a row add up to 41: r = 0 holds 1 and 40, r = 12 holds 13 and 28.
  for (int r = 0; r < 20; ++r) {
    const std::string& row = lines[static_cast<size_t>(r + 2)];
    const size_t open = row.find('|');
    const size_t close = row.rfind('|');
    // Equal positions mean one bar or none, and then there is no body to cut out.
    ASSERT_NE(open, close);
    // Cutting from bar to bar drops the arrow text, so the digits sit at fixed places: offset 2 on
    // the left, four from the end on the right. stoi skips the blank before a one-digit number.
    const std::string body = row.substr(open, close - open + 1);
    EXPECT_EQ(std::stoi(body.substr(2, 2)), r + 1) << body;
    EXPECT_EQ(std::stoi(body.substr(body.size() - 4, 2)), 40 - r) << body;
  }
}

TEST(PinPicture, NoPictureForAPinOutsideTheSocket) {
  EXPECT_TRUE(PinPicture(0).empty());
  EXPECT_TRUE(PinPicture(41).empty());
}

// The socket with a count at each pin: the counts beside their pin numbers,
// the frame as wide as the widest count, arrows at the pins with the most.
struct CountCase {
  const char* name;
  std::vector<std::pair<int, uint32_t>> counts;       // pin, failures
  // A case gives just the lines it is about; the rest are held by the general checks of the test
  // body.
  std::vector<std::pair<size_t, std::string>> lines;  // line number, its text
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name << ":";
  for (const auto& [pin, n] : c.counts) *os << " pin " << pin << " x" << n;
}

class PinCountPictureTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(PinCountPictureTest, ShowsEachPinsCountAndPointsAtTheWorst) {
  const CountCase& c = GetParam();
  // The array is indexed by the pin number itself and starts at zero, so pins a case does not list
  // are expected as o.
  ByPin<uint32_t> counts{};
  for (const auto& [pin, n] : c.counts) counts[static_cast<size_t>(pin)] = n;
  const std::vector<std::string> lines = PinCountPicture(counts);
  ASSERT_EQ(lines.size(), 24u) << "heading, two frames, twenty rows, legend";
  EXPECT_EQ(lines[0], "Failures at each pin; the ZIF socket seen from above:");
  EXPECT_EQ(lines[1], lines[22]);
  for (const auto& [line, text] : c.lines) EXPECT_EQ(lines[line], text) << "line " << line;
  for (const std::string& l : lines) EXPECT_NE(l.back(), ' ') << "no trailing blank: '" << l << "'";
  // The left margin varies with the widest arrow, so the frame and the rows have to move together.
  for (size_t r = 2; r < 22; ++r) EXPECT_EQ(lines[r].find('|'), lines[1].find('+')) << "rows and frame line up";
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PinCountPictureTest,
    ::testing::Values(
        CountCase{"none",
                  {},
                  {{1, "          +---------------+"},
                   {2, "          |  1 o     o 40 |"},
                   {21, "          | 20 o     o 21 |"}}},
        CountCase{"one_left",
                  {{20, 1}},
                  {{1, "             +---------------+"},
                   {2, "             |  1 o     o 40 |"},
                   {21, "pin 20: 1 -> | 20 1     o 21 |"}}},
        CountCase{"right_side",
                  {{29, 4}, {3, 1}},
                  {{4, "          |  3 1     o 38 |"}, {13, "          | 12 o     4 29 | <- pin 29: 4"}}},
        CountCase{"ties_and_two_digits",
                  {{1, 12}, {40, 12}, {5, 3}},
                  {{1, "             +-----------------+"},
                   {2, "pin 1: 12 -> |  1 12     12 40 | <- pin 40: 12"},
                   {6, "             |  5 3       o 36 |"}}},
        CountCase{"large_count", {{21, 123456}}, {{21, "          | 20 o          123456 21 | <- pin 21: 123456"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinPictureWithSuspects, MarksTheChargedPinAndEachSuspectWithALegend) {
  const std::vector<std::string> lines = PinPicture(1, {20, 38});
  ASSERT_EQ(lines.size(), 23u + 2) << "the picture, then a line for each mark used";
  EXPECT_EQ(lines[0], "Pin 1 failed; suspect pins 20 and 38; the ZIF socket seen from above:");
  EXPECT_EQ(CountInRows(lines, 'X'), 1);
  EXPECT_EQ(CountInRows(lines, '!'), 2);
  // "suspect 20 -> " is the widest left arrow: the socket moves right to make room.
  EXPECT_EQ(lines[2], "     pin 1 -> |  1 X     o 40 |");
  EXPECT_EQ(lines[21], "suspect 20 -> | 20 !     o 21 |");
  EXPECT_EQ(lines[4], "              |  3 o     ! 38 | <- suspect 38");
  EXPECT_EQ(lines[23], "              X  the pin the step charges: the pin under test");
  EXPECT_EQ(lines[24], "              !  a suspect: a pin whose level read wrong");
}

// One mark stands for both roles, so a single legend line follows, and the arrow names the pin as
// the charged one while the heading still lists it as a suspect.
TEST(PinPictureWithSuspects, TheChargedPinThatIsItsOwnSuspectIsMarkedOnce) {
  const std::vector<std::string> lines = PinPicture(29, {29});
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "Pin 29 failed; suspect pin 29; the ZIF socket seen from above:");
  EXPECT_EQ(CountInRows(lines, '*'), 1);
  EXPECT_EQ(CountInRows(lines, 'X'), 0);
  EXPECT_EQ(lines[13], "          | 12 o     * 29 | <- pin 29");
  EXPECT_EQ(lines[23], "          *  the pin the step charges, whose own level read wrong");
}

TEST(PinPictureWithSuspects, WithoutSuspectsItIsThePictureOfThePinAlone) {
  for (int pin = 1; pin <= 40; ++pin) EXPECT_EQ(PinPicture(pin, {}), PinPicture(pin)) << pin;
  // A valid suspect does not rescue a charged pin that is outside the socket.
  EXPECT_TRUE(PinPicture(0, {3}).empty());
}

}  // namespace
}  // namespace qz
