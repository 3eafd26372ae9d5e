// A step held up in mid-run, placed exactly on the fake clock: stopped (a
// continue during it) or starved (a stretch far later than prescribed), it
// gives no verdict, since a slow part recovers meanwhile; a busy machine's
// small delays change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/timing_watch.h"
#include "platform/signals.h"
#include "platform/trace_format.h"
#include "selftest/selftest.h"
#include "tests/selftest/screen_fixture.h"

namespace qz {
namespace {

using test::SelfTestScreen;
using S = SelfTestScreen;

constexpr uint64_t kPassesPerMs = kStepLatenessPasses / 100;

struct HoldUp {
  const char* name;
  const char* options;
  uint64_t ms;   // the clock moves on this much
  bool resumed;  // and the process is continued from a stop
  std::string line;
};

void PrintTo(const HoldUp& h, std::ostream* os) {
  *os << h.name << ": box \"" << h.options << "\", held " << h.ms << " ms" << (h.resumed ? " and continued" : "")
      << " -> \"" << h.line << "\"";
}

std::string HoldUpName(const ::testing::TestParamInfo<HoldUp>& info) { return info.param.name; }

class RunSelfTestHeldUp : public ::testing::TestWithParam<HoldUp> {};

// The hold-up comes in the capacitor step, in the wait after pin 40's
// capacitor has let go: the wait that must show a slow capacitor still low.
TEST_P(RunSelfTestHeldUp, InTheCapacitorsRecoveryWait) {
  const HoldUp& h = GetParam();
  SelfTestScreen t(h.options);
  t.fx.keys.PushChar('\r');
  t.fx.keys.PushChar('k');
  auto inStep2 = t.watch.Shows("Step 2:", 2, 10);
  auto secondWait = t.watch.Nth("delay 200", 4);
  bool placed = false;
  t.watch.When([&] { return secondWait() && inStep2(); },
               [&] {
                 t.fx.clock.passes += h.ms * kPassesPerMs;
                 if (h.resumed) NoteResumed();
                 placed = true;
               });
  const size_t shown = t.watch.ShootWhen(t.watch.Shows(h.line, 2, 10));
  RunSelfTest(t.fx.menu);
  ASSERT_TRUE(placed);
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
        HoldUp{"HealthyBoxStoppedASecond", "", 1000, true, "Step 2: 0.1u CAP pins test. VOID"}),
    HoldUpName);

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
