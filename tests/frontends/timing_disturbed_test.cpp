// SPDX-License-Identifier: GPL-2.0-or-later
// A step held up in mid-run, placed exactly on the fake clock: stopped (a
// continue during it) or starved (a stretch far later than prescribed), it
// gives no verdict, since a slow part recovers meanwhile; a busy machine's
// small delays change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/screen_runs.h"
#include "link/timing_watch.h"
#include "platform/host/signals.h"
#include "platform/ports/trace_format.h"
#include "selftest/selftest.h"
#include "tests/frontends/screen_fixture.h"

namespace qz {
namespace {

using test::SelfTestScreen;
using S = SelfTestScreen;

constexpr uint64_t kPassesPerMs = kStepLatenessPasses / 100;

// Where the hold-ups come: in the capacitor step, from the wait after pin
// 40's capacitor has let go (the wait that must show a slow capacitor still
// low) to its read-back; or in the VOP step, right after pin 1's switch is
// written, before the reads that must show a slow switch still low.
enum class Place { CapRecovery, VopRead };

struct HoldUp {
  const char* name;
  const char* options;
  uint64_t ms;   // the clock moves on this much
  bool resumed;  // and the process is continued from a stop
  std::string line;
  Place at = Place::CapRecovery;
  // CapRecovery: 1 = at the wait's start; 3 = also in the wait (its wake-up
  // late) and after it, three stretches each below the stretch bound.
  int stalls = 1;
  uint64_t us = 0;  // and this many microseconds more per hold-up
};

void PrintTo(const HoldUp& h, std::ostream* os) {
  *os << h.name << ": box \"" << h.options << "\", " << h.stalls << " x held " << h.ms << " ms " << h.us << " us"
      << (h.at == Place::VopRead ? " after pin 1's VOP switch" : " in the capacitor's recovery")
      << (h.resumed ? " and continued" : "") << " -> \"" << h.line << "\"";
}

std::string HoldUpName(const ::testing::TestParamInfo<HoldUp>& info) { return info.param.name; }

uint64_t Passes(uint64_t ms, uint64_t us) { return ms * kPassesPerMs + us * kPassesPerMs / 1000; }

class RunSelfTestHeldUp : public ::testing::TestWithParam<HoldUp> {};

TEST_P(RunSelfTestHeldUp, BeforeTheReadBackOfACheck) {
  const HoldUp& h = GetParam();
  SelfTestScreen t(h.options);
  t.fx.keys.PushChar('\r');
  t.fx.keys.PushChar('k');
  const uint64_t held = Passes(h.ms, h.us);
  int placed = 0;
  uint64_t firstHeldAt = 0;
  auto hold = [&] {
    t.fx.clock.passes += held;
    if (h.resumed) NoteResumed();
    ++placed;
  };
  if (h.at == Place::VopRead) {
    auto inStep7 = t.watch.Shows("Step 7:", 2, 10);
    t.watch.When([inStep7, &t] { return inStep7() && t.box->get().Register(0xE8) == 0x01; }, hold);
  } else {
    auto inStep2 = t.watch.Shows("Step 2:", 2, 10);
    auto secondWait = t.watch.Nth("delay 200", 4);
    t.watch.When([secondWait, inStep2] { return secondWait() && inStep2(); },
                 [&] {
                   hold();
                   firstHeldAt = t.fx.clock.passes;
                   if (h.stalls == 3) t.fx.clock.lateWakeUp = held;
                 });
    // The first event after the wait: the read-back's first port access.
    if (h.stalls == 3) {
      t.watch.When([&] { return placed == 1 && t.fx.clock.passes > firstHeldAt; },
                   [&] {
                     t.fx.clock.lateWakeUp = 0;
                     placed += 1;  // the wait's late wake-up
                     hold();
                   });
    }
  }
  const size_t shown = t.watch.ShootWhen(t.watch.Shows(h.line, 2, 10));
  RunSelfTest(t.fx.menu);
  ASSERT_EQ(placed, h.stalls);
  ASSERT_TRUE(t.watch.Shot(shown)) << "no line " << h.line;
  const VideoMemory& v = t.watch.ShotAt(shown);
  int row = -1;
  for (int r = 0; r < 9; ++r) {
    if (S::TestRow(v, r) == test::Padded(h.line, 35)) row = r;
  }
  ASSERT_GE(row, 0);
  const bool voided = h.line.find("VOID") != std::string::npos;
  if (voided) {
    ASSERT_LT(row, 8);
    EXPECT_EQ(S::TestRow(v, row + 1), test::Padded(" Timing disturbed: run it again", 35));
    EXPECT_TRUE(t.Tones().empty()) << "no failure tones: nothing was found wrong";
  } else {
    EXPECT_EQ(t.Tones(), (std::vector<uint16_t>{S::Divisor(2000), S::Divisor(3000)}));
  }
  EXPECT_EQ(t.Count("delay long"), 0) << "no OK box";
  EXPECT_EQ(t.fx.keys.Pending(), 0u) << "a key ends the wait, as after a failure";
  EXPECT_FALSE(StopsHeld());
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
  EXPECT_TRUE(t.ScreenIsAsBefore());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, RunSelfTestHeldUp,
    ::testing::Values(
        HoldUp{"SlowCapacitorOnTime", "cap-slow=40", 0, false, "Step 2: 0.1u CAP pins test. BAD P40"},
        HoldUp{"SlowCapacitorBusyMachine", "cap-slow=40", 50, false, "Step 2: 0.1u CAP pins test. BAD P40"},
        HoldUp{"SlowCapacitorStarvedASecond", "cap-slow=40", 1000, false, "Step 2: 0.1u CAP pins test. VOID"},
        HoldUp{"SlowCapacitorStoppedASecond", "cap-slow=40", 1000, true, "Step 2: 0.1u CAP pins test. VOID"},
        HoldUp{"SlowCapacitorStoppedBriefly", "cap-slow=40", 0, true, "Step 2: 0.1u CAP pins test. VOID"},
        HoldUp{"HealthyBoxStoppedASecond", "", 1000, true, "Step 2: 0.1u CAP pins test. VOID"},
        // Three stretches 75 ms late each, none past the stretch bound, but
        // together enough for a slow capacitor to recover.
        HoldUp{"SlowCapacitorStarvedThrice", "cap-slow=40", 75, false, "Step 2: 0.1u CAP pins test. VOID",
               Place::CapRecovery, 3},
        HoldUp{"SlowCapacitorBusyMachineThrice", "cap-slow=40", 3, false, "Step 2: 0.1u CAP pins test. BAD P40",
               Place::CapRecovery, 3},
        HoldUp{"SlowVopSwitchOnTime", "vop-slow=1", 0, false, "Step 7: VOP pins test...... BAD P1", Place::VopRead},
        HoldUp{"SlowVopSwitchBusyMachine", "vop-slow=1", 0, false, "Step 7: VOP pins test...... BAD P1", Place::VopRead,
               1, 500},
        HoldUp{"SlowVopSwitchStarved", "vop-slow=1", 50, false, "Step 7: VOP pins test...... VOID", Place::VopRead},
        HoldUp{"SlowVopSwitchStarvedThreeMs", "vop-slow=1", 3, false, "Step 7: VOP pins test...... VOID",
               Place::VopRead}),
    HoldUpName);

// A loaded machine: every wait wakes up 3 ms late, each capacitor's recovery
// is held up 5 ms more, and the reads after a VOP and a VOPX switch half a
// millisecond. The healthy box passes.
TEST(RunSelfTestBusyMachine, SmallHoldUpsVoidNoStep) {
  SelfTestScreen t;
  t.fx.keys.PushChar('\r');
  t.fx.keys.PushChar('x');
  t.fx.clock.lateWakeUp = Passes(3, 0);
  int held = 0;
  auto hold = [&](uint64_t passes) {
    return [&t, &held, passes] {
      t.fx.clock.passes += passes;
      ++held;
    };
  };
  // The 4th to 7th waits of 200 units: the capacitor step's recovery waits.
  for (int n = 4; n <= 7; ++n) t.watch.When(t.watch.Nth("delay 200", n), hold(Passes(5, 0)));
  auto inStep7 = t.watch.Shows("Step 7:", 2, 10);
  t.watch.When([&] { return inStep7() && t.box->get().Register(0xE8) == 0x01; }, hold(Passes(0, 500)));
  auto inStep8 = t.watch.Shows("Step 8:", 2, 10);
  t.watch.When([&] { return inStep8() && t.box->get().Register(0xEF) == 0x02; }, hold(Passes(0, 500)));
  const size_t okBox = t.watch.ShootWhen(t.watch.Nth(TraceToneLine(S::Divisor(4000)), 1));
  RunSelfTest(t.fx.menu);
  EXPECT_EQ(held, 4 + 2) << "the four recovery waits and the two switches";
  ASSERT_TRUE(t.watch.Shot(okBox)) << "the run passed to the OK box";
  for (int r = 0; r < 9; ++r) EXPECT_EQ(S::TestRow(t.watch.ShotAt(okBox), r).find("VOID"), std::string::npos) << r;
  EXPECT_EQ(t.Tones().size(), 4u);
  EXPECT_EQ(t.Count("delay long"), 20);
}

TEST(RunSelfTestLoopHeldUp, AStoppedStepEndsTheLoopWithoutAVerdict) {
  SelfTestScreen t;
  // The tenth wait of the VCP step, in its walk over the pins.
  auto inStep4 = t.watch.Shows("Step 4:", 2, 10);
  int waits = 0;
  t.watch.When([&] { return inStep4() && t.watch.IsLast("delay 5") && ++waits == 10; },
               [&] {
                 t.fx.clock.passes += 2000 * kPassesPerMs;
                 NoteResumed();
               });
  const size_t endWait = t.watch.ShootWhen(t.watch.Nth("delay long", 1));
  // A void pass, as a failing one, stays up until a key: one after 300 cycles.
  t.watch.When(t.watch.Nth("delay long", 300 * 20), [&t] { t.fx.keys.PushChar('k'); });
  RunSelfTestLoop(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(endWait));
  const VideoMemory& v = t.watch.ShotAt(endWait);
  EXPECT_EQ(S::TestRow(v, 5), test::Padded("Step 3: GND pins test......  OK", 35));
  EXPECT_EQ(S::TestRow(v, 6), test::Padded("Step 4: VCP pins test...... VOID", 35));
  EXPECT_EQ(S::TestRow(v, 7), test::Padded(" Timing disturbed: run it again", 35));
  EXPECT_EQ(t.Count("delay long"), 300 * 20) << "no limit, as after a failure";
  EXPECT_TRUE(t.Tones().empty());
  EXPECT_FALSE(StopsHeld());
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
  EXPECT_TRUE(t.ScreenIsAsBefore());
}

}  // namespace
}  // namespace qz
