// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test loop at screen level, against the simulated box: its pass
// counter, its three ways to end and the end wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/screen_runs.h"
#include "platform/ports/trace_format.h"
#include "selftest/selftest.h"
#include "selftest/sequence.h"
#include "tests/frontends/screen_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/screen_run_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::SelfTestScreen;
using S = SelfTestScreen;

const std::string kPassTone = TraceToneLine(S::Divisor(1000));

// Filled up to the 35 columns TestRow returns, so a comparison also fails on leftovers to the
// right of the result.
std::string Line(const char* caption, const char* result) { return test::Padded(std::string(caption) + result, 35); }

TEST(RunSelfTestLoopScreen, AKeyWaitingAtTheStartOpensNoWindowAndRunsNoStep) {
  SelfTestScreen t;
  t.fx.keys.PushChar('q');
  RunSelfTestLoop(t.fx.menu);
  EXPECT_EQ(t.Count("delay long"), 20) << "one cycle of the end wait takes the key";
  // The loop makes this delay before step 1, so a count of zero shows that it never got that far.
  EXPECT_EQ(t.Count("delay 200"), 0);
  EXPECT_EQ(t.Resets(), 1);
  EXPECT_TRUE(t.Tones().empty());
  EXPECT_EQ(t.fx.keys.Pending(), 0u);
  EXPECT_TRUE(t.ScreenIsAsBefore());
}

TEST(RunSelfTestLoopScreen, AKeyDuringAStepStopsTheLoopAfterThatStepsOk) {
  SelfTestScreen t;
  // The caption appears before the step has its result, so the key arrives while step 4 runs. The
  // loop looks for it only after that step's OK.
  t.watch.When(t.watch.Shows("Step 4:", 2, 10), [&] { t.fx.keys.PushChar(' '); });
  // The first long delay belongs to the end wait, when the windows of the stopped pass are still
  // up.
  const size_t endWait = t.watch.ShootWhen(t.watch.Nth("delay long", 1));
  RunSelfTestLoop(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(endWait));
  const VideoMemory& v = t.watch.ShotAt(endWait);
  // The start prompt without the leading blank line, no counter on the first pass.
  EXPECT_EQ(S::TestRow(v, 0), test::Padded(" Press ESC key to cancel or press", 35));
  EXPECT_EQ(S::TestRow(v, 1), test::Padded(" any key to start test.", 35));
  EXPECT_EQ(S::TestRow(v, 2), test::Padded("", 35));
  EXPECT_EQ(S::TestRow(v, 3), Line(SelfTestSequence[0].caption, " OK"));
  // Without a counter line step n stands on row n + 2: step 4 on row 6, and row 7 would be step 5.
  EXPECT_EQ(S::TestRow(v, 6), Line(SelfTestSequence[3].caption, " OK"));
  EXPECT_EQ(S::TestRow(v, 7), test::Padded("", 35)) << "step 5 never starts";
  EXPECT_EQ(S::VoltageRow(v, 8), test::Padded(" Complete checking by pressing any key.", 39));
  // Still the opening colour: only a completed pass changes it to 0x51.
  EXPECT_EQ(S::Attr(v, 5, 5), 0x31);
  EXPECT_EQ(t.Count("delay long"), 20);
  EXPECT_EQ(t.Count("delay 200"), 1 + 4 + 5) << "before step 1, after each OK, and the capacitor step's own";
  EXPECT_TRUE(t.Tones().empty()) << "no message, no tone";
  EXPECT_EQ(t.fx.keys.Pending(), 0u);
  EXPECT_TRUE(t.ScreenIsAsBefore());
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
}

TEST(RunSelfTestLoopScreen, PassesAreCountedAndAKeyInTheLastStepEndsAfterThePass) {
  SelfTestScreen t;
  // After pass 1: counter 1 below step 10, blue on magenta (the wait after the colour change).
  const size_t passOneDone =
      t.watch.ShootWhen([&] { return t.watch.Count(kPassTone) == 1 && t.watch.IsLast("delay 200"); });
  // Pass 2 has begun after the pass tone's wait and the pause between passes.
  auto inPassTwo = [&] { return t.watch.Count(kPassTone) == 1 && t.watch.Count("delay 100") == 2; };
  // Pass 2 shows the counter under the prompt.
  const size_t passTwo = t.watch.ShootWhen(
      [&] { return inPassTwo() && t.watch.Shows("Step 1:", 2, 10)() && t.watch.IsLast("delay 200"); });
  // The key comes in the pass's last step (no key is looked for after it).
  const std::string lastStep(SelfTestSequence[kSelfTestSteps - 1].caption, 8);
  // Step 10 is also shown in pass 1, so without inPassTwo the key would come one pass early.
  t.watch.When([&] { return inPassTwo() && t.watch.Shows(lastStep, 2, 10)(); }, [&] { t.fx.keys.PushChar('s'); });
  const size_t endWait = t.watch.ShootWhen(t.watch.Nth("delay long", 1));
  RunSelfTestLoop(t.fx.menu);

  ASSERT_TRUE(t.watch.Shot(passOneDone));
  const VideoMemory& one = t.watch.ShotAt(passOneDone);
  // Step 1 starts on row 3, which would put step 10 on row 12; the window has scrolled up by six
  // lines to make room for it, the counter and the blank line.
  EXPECT_EQ(S::TestRow(one, 6), Line(SelfTestSequence[kSelfTestSteps - 1].caption, " OK"));
  EXPECT_EQ(S::TestRow(one, 7), test::Padded("Counter: 1", 35));
  EXPECT_EQ(S::TestRow(one, 8), test::Padded("", 35));
  EXPECT_EQ(S::Attr(one, 0, 1), 0x51);
  EXPECT_EQ(S::Attr(one, 5, 5), 0x51);
  // Column 50 lies outside SelfTestWindow.
  EXPECT_EQ(S::Attr(one, 50, 5), 0x31) << "only SelfTestWindow changes colour";

  ASSERT_TRUE(t.watch.Shot(passTwo));
  const VideoMemory& two = t.watch.ShotAt(passTwo);
  // The counter gives the passes completed, not the one running, so pass 2 shows 1. It takes row 3
  // and moves step 1 down to row 4.
  EXPECT_EQ(S::TestRow(two, 3), test::Padded("Counter: 1", 35));
  EXPECT_EQ(S::TestRow(two, 4), Line(SelfTestSequence[0].caption, " OK"));
  EXPECT_EQ(S::Attr(two, 5, 5), 0x31) << "each pass opens fresh windows";

  // The pass with the key completed; the end wait runs with no window up.
  ASSERT_TRUE(t.watch.Shot(endWait));
  const VideoMemory& end = t.watch.ShotAt(endWait);
  // Unlike a loop stopped in mid-pass, one that ends after a full pass has closed its windows
  // before the wait, so the old screen is back already.
  for (int row = 0; row < 13; ++row) EXPECT_EQ(end.RowText(row), t.before.RowText(row)) << "row " << row;
  EXPECT_EQ(t.Tones(), (std::vector<uint16_t>{S::Divisor(1000), S::Divisor(1000)}));
  EXPECT_EQ(t.Count("delay long"), 20);
  EXPECT_EQ(t.Count("delay 100"), 2 + 2) << "two pass tones and two pauses between passes";
  EXPECT_TRUE(t.ScreenIsAsBefore());
}

struct LoopFailureCase {
  bool quiet;
  // Arguments for S::Divisor, in the order the tones sound after those of the two good passes;
  // empty when no failure tone is expected.
  std::vector<int> failureTones;
};

void PrintTo(const LoopFailureCase& c, std::ostream* os) {
  *os << (c.quiet ? "with /D" : "without /D") << ", failure tones " << ::testing::PrintToString(c.failureTones);
}

class RunSelfTestLoopFailure : public ::testing::TestWithParam<LoopFailureCase> {};

TEST_P(RunSelfTestLoopFailure, AFailureInTheThirdPassStaysUpUntilAKey) {
  const LoopFailureCase& c = GetParam();
  SelfTestScreen t;
  // Has to be set before the run.
  t.fx.settings.QuietFailure = c.quiet;
  // The VOP switch of pin 12 dies after two good passes.
  t.watch.When(t.watch.Nth(kPassTone, 2), [&] { t.box->Swap("vop-dead=12"); });
  // Step 7 is the one that reports the dead switch. The search takes in any row from 2 to 10
  // because the window scrolls.
  const size_t shown = t.watch.ShootWhen(t.watch.Shows("P12", 2, 10));
  // Far past the 160 cycles a stopped loop waits, a key at last.
  t.watch.When(t.watch.Nth("delay long", 1000 * 20), [&] { t.fx.keys.PushChar('k'); });
  RunSelfTestLoop(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(shown));
  const VideoMemory& v = t.watch.ShotAt(shown);
  EXPECT_EQ(S::TestRow(v, 0), test::Padded("Counter: 2", 35));
  // In pass 3 the counter starts on row 3 and step 7 would stand on row 10; three lines have
  // scrolled away, which puts the counter on row 0 and step r + 1 on row r + 1.
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(S::TestRow(v, r + 1), Line(SelfTestSequence[r].caption, " OK")) << "row " << r + 1;
  }
  EXPECT_EQ(S::TestRow(v, 7), Line(SelfTestSequence[6].caption, "BAD P12")) << "the same text with or without /D";
  EXPECT_EQ(S::TestRow(v, 8), test::Padded("", 35));

  std::vector<uint16_t> tones = {S::Divisor(1000), S::Divisor(1000)};
  for (int n : c.failureTones) tones.push_back(S::Divisor(n));
  EXPECT_EQ(t.Tones(), tones);
  // The key comes at the last delay of the 1000th cycle of 20, so the exact count shows that the
  // wait ends with that cycle.
  EXPECT_EQ(t.Count("delay long"), 1000 * 20) << "no limit: the failure stays up until the key";
  EXPECT_EQ(t.fx.keys.Pending(), 0u) << "the key that ends the wait is read";
  EXPECT_TRUE(t.ScreenIsAsBefore());
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
  EXPECT_TRUE(t.box->get().SafetyViolations().empty());
}

// /D silences the failure tones alone; the two pass tones are expected in both cases.
INSTANTIATE_TEST_SUITE_P(Quiet, RunSelfTestLoopFailure,
                         ::testing::Values(LoopFailureCase{false, {2000, 3000}}, LoopFailureCase{true, {}}),
                         [](const ::testing::TestParamInfo<LoopFailureCase>& info) {
                           return std::string(info.param.quiet ? "quiet" : "with_failure_tones");
                         });

// Pin 20 reads high while pin 1 is driven, so the step charges P1 and the evidence points at pin
// 20: 0x00 against 0x08 is bit 3 of register 0xE2.
TEST(RunSelfTestLoopScreen, AFailingPassShowsWhatTheStepReadInPlaceOfTheVoltageWindow) {
  SelfTestScreen t("stuck-high=20");
  const size_t endWait = t.watch.ShootWhen(t.watch.Nth("delay long", 1));
  // The 20th delay is the last of the first cycle, so the key ends the wait there; the shot was
  // taken at the first.
  t.watch.When(t.watch.Nth("delay long", 20), [&] { t.fx.keys.PushChar('k'); });
  RunSelfTestLoop(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(endWait));
  const VideoMemory& v = t.watch.ShotAt(endWait);
  EXPECT_EQ(S::TestRow(v, 3), Line(SelfTestSequence[0].caption, "BAD P1")) << "the loop's text as before";
  const std::string rows[9] = {" Register 0xE2",
                               " Expected 0x00, read 0x08",
                               " Suspect pin 20",
                               " Socket, pin 1 at the bottom left:",
                               "  40 .................... 21",
                               "   1 X..................! 20",
                               " X pin 1, under test",
                               " ! a suspect: its level read wrong",
                               ""};
  for (int r = 0; r < 9; ++r) EXPECT_EQ(S::BoxRow(v, r), test::Padded(rows[r], 38)) << "row " << r;
  EXPECT_NE(v.RowText(1).find(" What the step read "), std::string::npos);
  // Column 79 is compared with the screen from before the run, since the evidence box doesn't
  // cover what VoltageWindow had there.
  for (int r = 1; r <= 11; ++r) EXPECT_EQ(v.At(79, r), t.before.At(79, r)) << "VoltageWindow closed, row " << r;
  EXPECT_EQ(t.fx.keys.Pending(), 0u);
  EXPECT_TRUE(t.ScreenIsAsBefore());
}

// The key doesn't suppress the failure: the result and both tones still come. It is found waiting
// in the first cycle, so 20 delays are enough where a failure without a key waits on.
TEST(RunSelfTestLoopScreen, AKeyDuringAFailingStepShortensTheEndWaitToOneCycle) {
  SelfTestScreen t("gnd-dead=20");
  t.watch.When(t.watch.Shows("Step 3:", 2, 10), [&] { t.fx.keys.PushChar('z'); });
  const size_t shown = t.watch.ShootWhen(t.watch.Shows("BAD P20", 2, 10));
  RunSelfTestLoop(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(shown));
  EXPECT_EQ(S::TestRow(t.watch.ShotAt(shown), 5), Line(SelfTestSequence[2].caption, "BAD P20"));
  EXPECT_EQ(t.Tones(), (std::vector<uint16_t>{S::Divisor(2000), S::Divisor(3000)}));
  EXPECT_EQ(t.Count("delay long"), 20);
  EXPECT_EQ(t.fx.keys.Pending(), 0u);
  EXPECT_TRUE(t.ScreenIsAsBefore());
}

// An extended key takes two reads. If the wait took only the first, the scan code would stay
// behind and KeyWaiting would report another key.
TEST(RunSelfTestLoopScreen, AnExtendedKeyIsReadWhole) {
  SelfTestScreen t;
  t.fx.keys.PushScan(scan::F10);
  RunSelfTestLoop(t.fx.menu);
  EXPECT_FALSE(t.fx.ui.KeyWaiting()) << "its scan code is read in the end wait too";
  EXPECT_EQ(t.Count("delay long"), 20);
}

struct CounterCase {
  uint32_t passes;
  const char* text;
};

// The values sit at the edges where a narrower type would go wrong: as a signed 16-bit number
// 32768 would print as -32768 and 65536 as 0, and the largest 32-bit value would print as -1 if
// taken as signed.
TEST(PassCounter, CountsOnPastTheSixteenBitRange) {
  test::ScreenRunFixture fx;
  const CounterCase cases[] = {
      {1, "Counter: 1"},
      {32767, "Counter: 32767"},
      {32768, "Counter: 32768"},
      {65536, "Counter: 65536"},
      {4294967295u, "Counter: 4294967295"},
  };
  Window w = fx.ui.OpenWindow(0, 1, 11, 37);
  fx.ui.ShowWindow(w);
  for (const CounterCase& c : cases) {
    // Clearing and going back to the corner puts each number on row 0; the blank row 1 then shows
    // that nothing wrapped.
    fx.ui.ClearWindow(w);
    fx.ui.WindowGoto(w, 0, 0);
    PrintPassCounter(fx.ui, w, c.passes);
    EXPECT_EQ(S::TestRow(fx.video, 0), test::Padded(c.text, 35));
    EXPECT_EQ(S::TestRow(fx.video, 1), test::Padded("", 35));
  }
}

}  // namespace
}  // namespace qz
