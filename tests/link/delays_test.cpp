// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"

#include <gtest/gtest.h>

#include "tests/support/link_fixture.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

using test::LinkFixture;

// One simulated machine and what CalibrateDelays should leave behind for it. With u =
// passesPerTick / 50 in whole numbers, the entries are u, 50u, 5u, u / 20, u / 10 + 1 and u / 100,
// unless a default is kept. For 5000 passes, u is 100 and the row reads 100, 5000, 500, 5, 11, 1.
struct CalibrationCase {
  uint64_t passesPerTick;  // what one tick costs on the machine
  // A measurement too small to use still gives 0, as in the 49-pass row; 1 is for a tick with too
  // many passes.
  int result;
  uint16_t unit1, unit50, unit5, twentieth, tenth, hundredth;
};

void PrintTo(const CalibrationCase& c, std::ostream* os) {
  *os << c.passesPerTick << " passes a tick -> " << c.result << ", units " << c.unit1 << " " << c.unit50 << " "
      << c.unit5 << " " << c.twentieth << " " << c.tenth << " " << c.hundredth;
}

class CalibrationTest : public ::testing::TestWithParam<CalibrationCase> {
 protected:
  LinkFixture fx;
};

// The counting loop sees passesPerTick - 1 unchanged reads, so u = passesPerTick / 50.
TEST_P(CalibrationTest, FillsTheTableFromTheMeasuredUnit) {
  const CalibrationCase& c = GetParam();
  fx.clock.passesPerTick = c.passesPerTick;
  EXPECT_EQ(fx.link.CalibrateDelays(), c.result);
  EXPECT_EQ(fx.link.Delays.unit1, c.unit1);
  EXPECT_EQ(fx.link.Delays.unit50, c.unit50);
  EXPECT_EQ(fx.link.Delays.unit5, c.unit5);
  EXPECT_EQ(fx.link.Delays.twentieth, c.twentieth);
  EXPECT_EQ(fx.link.Delays.tenth, c.tenth);
  EXPECT_EQ(fx.link.Delays.hundredth, c.hundredth);
}

INSTANTIATE_TEST_SUITE_P(Machines, CalibrationTest,
                         ::testing::Values(
                             // count 65535: u = 1310, not too fast
                             CalibrationCase{65536, 0, 1310, 65500, 6550, 65, 132, 13},
                             // this platform's clock: u = 1000
                             CalibrationCase{50000, 0, 1000, 50000, 5000, 50, 101, 10},
                             CalibrationCase{5000, 0, 100, 5000, 500, 5, 11, 1},
                             // u = 19: the 1/20 entry keeps its default, and so does every later one
                             CalibrationCase{950, 0, 19, 950, 95, 1, 2, 1},
                             // count 48: u = 0, every default stays
                             CalibrationCase{49, 0, 9, 426, 43, 1, 2, 1}),
                         [](const ::testing::TestParamInfo<CalibrationCase>& info) {
                           return test::ParamName(std::to_string(info.param.passesPerTick) + " passes a tick");
                         });

TEST(CalibrationTooFast, MoreThan65535PassesInATickLeavesTheDefaults) {
  LinkFixture fx;
  fx.clock.passesPerTick = 70000;  // 69999 unchanged reads: more than 65535
  // The count is rejected, not cut down to 65535, so the entries stay at the same 9 and 426 that
  // the 49-pass machine ends with.
  EXPECT_EQ(fx.link.CalibrateDelays(), 1);
  EXPECT_EQ(fx.link.Delays.unit1, 9);
  EXPECT_EQ(fx.link.Delays.unit50, 426);
}

class DelayTest : public ::testing::Test {
 protected:
  LinkFixture fx;
  // Takes the difference of the clock's running count, so waits made earlier in the same test do
  // not matter.
  template <typename F>
  uint64_t PassesOf(F f) {
    const uint64_t before = fx.clock.passes;
    f();
    return fx.clock.passes - before;
  }
};

TEST_F(DelayTest, UnitsRunTheOneUnitLoopNTimes) {
  fx.link.Delays.unit1 = 1000;
  // Each unit is a loop of its own that costs unit1 - 1 passes. Five units at 1000 therefore cost
  // 4995, where a single loop of 5000 would cost 4999.
  EXPECT_EQ(PassesOf([this] { fx.link.DelayUnits(5); }), 5u * 999);
  EXPECT_EQ(PassesOf([this] { fx.link.DelayUnits(0); }), 0u);
  EXPECT_EQ(PassesOf([this] { fx.link.DelayUnits(-3); }), 0u);
  EXPECT_EQ(fx.trace.lines, (std::vector<std::string>{"delay 5"})) << "no trace line for a wait of nothing";
}

TEST_F(DelayTest, ShortAndLongUseTheirOwnCounts) {
  fx.link.Delays.twentieth = 5;  // u = 100
  EXPECT_EQ(PassesOf([this] { fx.link.DelayShort(); }), 4u);
  fx.link.Delays.twentieth = 1;  // u = 19: returns at once
  EXPECT_EQ(PassesOf([this] { fx.link.DelayShort(); }), 0u);
  fx.link.Delays.unit50 = 50000;
  EXPECT_EQ(PassesOf([this] { fx.link.DelayLong(); }), 49999u);
  // DelayShort leaves its trace line even when it returns at once, unlike DelayUnits with zero or
  // a negative count.
  EXPECT_EQ(fx.trace.lines, (std::vector<std::string>{"delay short", "delay short", "delay long"}));
}

TEST_F(DelayTest, ToneLoadsTheDivisorAndLastsOneHundredUnits) {
  fx.link.Delays.unit1 = 1000;
  fx.link.PlayTone(1000);
  // 0x2E9C is 11932. The PC timer runs at 1193182 Hz, so this divisor sounds at about 100 Hz: the
  // argument counts tenths of a hertz, and 10000 gives 1193.
  ASSERT_EQ(fx.speaker.tones, (std::vector<uint16_t>{0x2E9C}));
  EXPECT_FALSE(fx.speaker.on);
  // Checked before the second tone, because the clock's count runs on through the test.
  EXPECT_EQ(fx.clock.passes, 100u * 999);
  EXPECT_EQ(fx.trace.lines, (std::vector<std::string>{"tone 2E9C", "delay 100"}));
  fx.link.PlayTone(10000);
  EXPECT_EQ(fx.speaker.tones.back(), 1193);
}

}  // namespace
}  // namespace qz
