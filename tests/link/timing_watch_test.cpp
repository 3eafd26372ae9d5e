// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/timing_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "platform/host/signals.h"
#include "tests/support/link_fixture.h"

namespace qz {
namespace {

using test::LinkFixture;

// Where a step is held up: nowhere, before its first wait, inside a wait, or
// between two waits; by how many passes.
enum class At { Nowhere, BeforeFirstWait, InAWait, BetweenWaits, AfterLastWait };

// One case of a hold-up. Whole stretches are judged against the bound, so `passes` is either
// exactly the bound, which still counts as on time, or one pass more, which does not.
struct Delay {
  const char* name;
  At at;
  uint64_t passes;
  bool disturbed;
};

void PrintTo(const Delay& d, std::ostream* os) {
  *os << d.name << ": held " << d.passes << " passes at place " << static_cast<int>(d.at) << " -> "
      << (d.disturbed ? "disturbed" : "on time");
}

std::string DelayName(const ::testing::TestParamInfo<Delay>& info) { return info.param.name; }

// The fake clock, moved on by `jump` passes once it reaches `at`, as a stop
// in the middle of a wait's polling would.
class JumpingClock : public test::FakeClock {
 public:
  uint64_t at = 0;
  // Zero means no jump is armed. A nonzero value is used once: the poll that finds `passes` at or
  // beyond `at` adds it and clears it, so the test can read from it whether the jump took place.
  uint64_t jump = 0;
  uint32_t PollTick() override {
    if (jump != 0 && passes >= at) {
      passes += jump;
      jump = 0;
    }
    return FakeClock::PollTick();
  }
  // Pass by pass, so that the jump comes in mid-wait.
  void RunPasses(uint64_t n) override {
    for (; n != 0; --n) PollTick();
  }
};

class TimingWatchTest : public ::testing::TestWithParam<Delay> {
 protected:
  LinkFixture fx;
  JumpingClock clock;
  // Built from `fx` and `clock`, so it must stay declared after both. The tests here drive this
  // link, not the one inside `fx`, because only this one runs on the jumping clock.
  Link link{fx.GatedPort(), clock, fx.speaker, &fx.trace};
};

TEST_P(TimingWatchTest, CountsAStepDisturbedOnlyWhenAStretchRunsTooLate) {
  const Delay d = GetParam();
  // Moves the clock directly between calls on the link, and does nothing unless the case names
  // this place. A hold inside a wait can't be made this way, since the test has no control during
  // DelayUnits; that case arms the clock instead.
  auto hold = [&](At here) {
    if (d.at == here) clock.passes += d.passes;
  };
  // Five times the bound, so the first step would count as disturbed if BeginStepWatch didn't take
  // the present count as its start.
  clock.passes += 5 * kStepLatenessPasses;  // before the step: not its business
  link.BeginStepWatch();
  hold(At::BeforeFirstWait);
  link.DelayUnits(5);
  hold(At::BetweenWaits);
  if (d.at == At::InAWait) {
    // The target is counted from the wait's start. With a unit1 of 1000 it lies 3 * 999 + 1 = 2998
    // passes ahead, well before seven units are over, so the jump falls between two polls of the
    // same wait.
    clock.at = clock.passes + 3 * (link.Delays.unit1 - 1) + 1;  // in the fourth unit of seven
    clock.jump = d.passes;
  }
  link.DelayUnits(7);
  link.DelayLong();
  link.DelayShort();
  // No wait follows this hold, so EndStepWatch itself has to judge the last stretch.
  hold(At::AfterLastWait);
  EXPECT_EQ(link.EndStepWatch(), d.disturbed);
  // Matters for the cases inside a wait: had the wait ended before `at`, the case at the bound
  // would pass without having tested anything.
  EXPECT_EQ(clock.jump, 0u) << "the stop was placed";
  clock.passes += 5 * kStepLatenessPasses;  // after it: neither
  link.BeginStepWatch();
  link.DelayUnits(5);
  EXPECT_FALSE(link.EndStepWatch()) << "a new step starts afresh";
}

constexpr uint64_t kBound = kStepLatenessPasses;

INSTANTIATE_TEST_SUITE_P(Delays, TimingWatchTest,
                         ::testing::Values(Delay{"OnTime", At::Nowhere, 0, false},
                                           Delay{"BeforeFirstWaitAtTheBound", At::BeforeFirstWait, kBound, false},
                                           Delay{"BeforeFirstWaitPastIt", At::BeforeFirstWait, kBound + 1, true},
                                           Delay{"InAWaitAtTheBound", At::InAWait, kBound, false},
                                           Delay{"InAWaitPastIt", At::InAWait, kBound + 1, true},
                                           Delay{"BetweenWaitsAtTheBound", At::BetweenWaits, kBound, false},
                                           Delay{"BetweenWaitsPastIt", At::BetweenWaits, kBound + 1, true},
                                           Delay{"AfterLastWaitPastIt", At::AfterLastWait, kBound + 1, true}),
                         DelayName);

// An interval from a switch to its read-back: late before its wait, in it
// (the wake-up) and after it, by so many passes each.
struct Interval {
  const char* name;
  uint64_t before, in, after;
  // The most passes the three latenesses may reach together without disturbing the step. With 50,
  // 20 + 20 + 10 is on time and 20 + 20 + 11 = 51 is not, though no single part is over 50.
  uint64_t tolerance;
  bool disturbed;
};

void PrintTo(const Interval& i, std::ostream* os) {
  *os << i.name << ": late " << i.before << " + " << i.in << " + " << i.after << " passes, tolerance " << i.tolerance
      << " -> " << (i.disturbed ? "disturbed" : "on time");
}

std::string IntervalName(const ::testing::TestParamInfo<Interval>& info) { return info.param.name; }

class ReadBackTest : public ::testing::TestWithParam<Interval> {};

// The step stays open over two switches. The first carries the case's lateness, the second none,
// so the verdict at the end must come from the first interval and must survive the second.
TEST_P(ReadBackTest, CountsTheLatenessSummedFromTheSwitchToItsReadBack) {
  const Interval i = GetParam();
  LinkFixture fx;
  fx.link.BeginStepWatch();
  fx.link.DelayUnits(3);
  fx.link.NoteSwitched(i.tolerance);
  fx.clock.passes += i.before;
  // Stays in force for every wait until cleared, so it is set for this one wait only and zeroed
  // before the lateness after it is added.
  fx.clock.lateWakeUp = i.in;
  fx.link.DelayUnits(20);
  fx.clock.lateWakeUp = 0;
  fx.clock.passes += i.after;
  fx.link.NoteReadBack();
  // With a tolerance of 50 this is 500 passes. They fall after the read-back has closed the
  // interval, so the on-time cases still expect no disturbance.
  fx.clock.passes += 10 * i.tolerance;
  fx.link.NoteSwitched(i.tolerance);  // the next switch starts afresh
  fx.link.NoteReadBack();
  EXPECT_EQ(fx.link.EndStepWatch(), i.disturbed);
  fx.link.BeginStepWatch();
  fx.link.NoteReadBack();
  EXPECT_FALSE(fx.link.EndStepWatch()) << "a new step has no interval open";
}

INSTANTIATE_TEST_SUITE_P(Intervals, ReadBackTest,
                         ::testing::Values(Interval{"OnTime", 0, 0, 0, 50, false},
                                           Interval{"AtTheTolerance", 20, 20, 10, 50, false},
                                           Interval{"PastItInSum", 20, 20, 11, 50, true},
                                           Interval{"PastItBeforeTheWait", 51, 0, 0, 50, true},
                                           Interval{"PastItInTheWait", 0, 51, 0, 50, true},
                                           Interval{"PastItAfterTheWait", 0, 0, 51, 50, true}),
                         IntervalName);

// The switch is noted with no step running. If it left an interval open, the read-back inside the
// step would find 1000 passes against a tolerance of 1 and disturb it.
TEST(TimingWatch, AReadBackOutsideAStepIsNotJudged) {
  LinkFixture fx;
  fx.link.NoteSwitched(1);
  fx.clock.passes += 1000;
  fx.link.NoteReadBack();
  fx.link.BeginStepWatch();
  fx.link.NoteReadBack();
  EXPECT_FALSE(fx.link.EndStepWatch());
}

// A tick lasts 65536 / 1193182 = 0.0549 s, so the bound must come to about 1.82 ticks of passes.
// The cast comes first to keep the division from dropping the fraction; the result may be off by
// 10 microseconds.
TEST(TimingWatch, TheBoundIsAHundredMilliseconds) {
  // 18.2 ticks a second of kPassesPerTick passes each.
  EXPECT_NEAR(static_cast<double>(kStepLatenessPasses) * 65536.0 / 1193182.0 / kPassesPerTick, 0.1, 1e-5);
}

// The fake clock isn't moved on here, so the note of a continue is enough by itself, without any
// lateness.
TEST(TimingWatch, AContinueDuringTheStepDisturbsIt) {
  LinkFixture fx;
  fx.link.BeginStepWatch();
  fx.link.DelayUnits(5);
  NoteResumed();  // as the SIGCONT handler does after a stop of any length
  fx.link.DelayUnits(5);
  EXPECT_TRUE(fx.link.EndStepWatch());
  NoteResumed();  // between steps: no step's business
  fx.link.BeginStepWatch();
  fx.link.DelayUnits(5);
  EXPECT_FALSE(fx.link.EndStepWatch());
}

// Notes StopsHeld() at each wait of `units`.
class HoldAtWait : public test::RecordingTrace {
 public:
  explicit HoldAtWait(int units) : units_(units) {}
  void Delay(int units) override {
    RecordingTrace::Delay(units);
    // Waits of other lengths are passed on to the base but leave no entry. Comparing `held` with a
    // one-element vector therefore checks both that there was exactly one such wait and whether
    // stops were held at it.
    if (units == units_) held.push_back(StopsHeld());
  }
  std::vector<bool> held;

 private:
  int units_;
};

class StopHoldTest : public ::testing::Test {
 protected:
  // Brings the box to rest with a reset, which reads one register and so needs one queued value.
  // The trace is switched over last: otherwise this reset's closing wait would put an extra entry
  // in `waits.held`.
  StopHoldTest() {
    fx.link.PortBase = 0x278;
    fx.link.ActivatePort();
    fx.port.QueueRegisterRead(1);
    fx.link.ResetProgrammer();
    fx.link.UseTrace(&waits);
  }
  LinkFixture fx;
  HoldAtWait waits{50};  // the reset's closing wait
};

// The reset comes inside the step here, so its closing wait still finds stops held, and it is
// EndStepWatch that lets them go.
TEST_F(StopHoldTest, AStepThatEndsWithItsResetReleasesStopsAtItsEnd) {
  EXPECT_FALSE(StopsHeld());
  fx.link.BeginStepWatch();
  EXPECT_TRUE(StopsHeld());
  fx.link.WriteRegister(reg::Control, 0x7D);
  fx.port.QueueRegisterRead(1);
  fx.link.ResetProgrammer();
  EXPECT_TRUE(StopsHeld()) << "the step is still running";
  fx.link.EndStepWatch();
  EXPECT_FALSE(StopsHeld());
  EXPECT_EQ(waits.held, std::vector<bool>{true});
}

// Here the step ends first with registers written and not reset, so the release falls to
// ResetProgrammer. It comes before the wait of 50 units, hence the single false; the wait of 200
// units neither releases anything nor is noted.
TEST_F(StopHoldTest, AStepThatLeavesTheBoxDrivenHoldsStopsUntilTheNextResetHasWrittenIt) {
  fx.link.BeginStepWatch();
  fx.link.WriteRegister(reg::Control, 0x7D);
  fx.link.WriteRegister(reg::Vhh0, 0x01);
  fx.link.EndStepWatch();
  EXPECT_TRUE(StopsHeld()) << "VHH is on";
  fx.link.DelayUnits(200);
  EXPECT_TRUE(StopsHeld());
  fx.port.QueueRegisterRead(1);
  fx.link.ResetProgrammer();
  EXPECT_FALSE(StopsHeld());
  EXPECT_EQ(waits.held, std::vector<bool>{false}) << "released before the reset's closing wait, where it stops";
}

// No register was written, so the end of the step releases stops without a reset.
TEST_F(StopHoldTest, ReadsAloneLeaveTheBoxAtRest) {
  fx.link.BeginStepWatch();
  fx.link.ReadRegister(reg::PinLatch0);
  fx.link.EndStepWatch();
  EXPECT_FALSE(StopsHeld());
}

}  // namespace
}  // namespace qz
