// SPDX-License-Identifier: GPL-2.0-or-later
// A box that goes away in the middle of a step: its port fails on an access
// (a ppdev node whose server ended), or the port stays while the box no
// longer answers (every read 0xFF). The run is lost, charging no pin, in its
// lines, its records and its exit status; the box is reset wherever its port
// still takes the writes; on the screen the step says LOST, never BAD P.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontends/batch_front_end.h"
#include "frontends/screen_runs.h"
#include "report/report.h"
#include "selftest/engine.h"
#include "selftest/evidence.h"
#include "tests/selftest/sim_box.h"
#include "tests/support/param_names.h"
#include "tests/support/screen_run_fixture.h"

namespace qz {
namespace {

enum class Cut { PortFails, ReadsDead };

// The box's port, cut once step `step` of pass `pass` has switched something
// of the box on: from then on a failed port drops every access (reads 0xFF)
// and names itself lost, as the ppdev backend does; a dead box's port still
// takes the writes while every read gives 0xFF.
class CutPort : public PortIo, public SelfTestEvents {
 public:
  CutPort(test::SimBox& box, Cut cut, uint32_t pass, int step) : box_(box), cut_(cut), pass_(pass), step_(step) {}
  void StepStarted(uint32_t pass, int step) override { armed_ = armed_ || (pass == pass_ && step == step_); }
  void Out(uint16_t port, uint8_t value) override {
    if (cutNow_ && cut_ == Cut::PortFails) return;
    box_.Port().Out(port, value);
    cutNow_ = cutNow_ || (armed_ && !box_->AllSwitchesOff());
  }
  uint8_t In(uint16_t port) override { return cutNow_ ? 0xFF : box_.Port().In(port); }
  void IoPause() override {}
  std::string WhyLost(uint16_t) override {
    return cutNow_ && cut_ == Cut::PortFails ? "ppdev: /dev/parport9: the port went away" : "";
  }

 private:
  test::SimBox& box_;
  Cut cut_;
  uint32_t pass_;
  int step_;
  bool armed_ = false;
  bool cutNow_ = false;
};

// The failure tones (2000 and 3000) among the divisors that sounded.
bool FailureTones(const std::vector<uint16_t>& tones) {
  for (const int n : {2000, 3000}) {
    if (std::find(tones.begin(), tones.end(), static_cast<uint16_t>(11932801 / n)) != tones.end()) return true;
  }
  return false;
}

struct LostCase {
  const char* name;
  Cut cut;
  SelfTestMode mode;
  bool keepGoing;
  bool identified;     // the box passed the probe before the run (SelfTestRun::confirmFailures)
  bool diagnose;       // a diagnose pass, which goes on past a failing step
  RunOutcome outcome;  // Lost, or Fail where nothing tells a silent box from a failing one
  const char* reason;  // the start of the lost run's reason
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.name << ": " << (c.cut == Cut::PortFails ? "port fails" : "box silent") << ", "
      << (c.mode == SelfTestMode::Loop ? "loop" : "single") << (c.keepGoing ? " keeping going" : "")
      << (c.identified ? ", identified" : ", unidentified") << (c.diagnose ? ", diagnosing" : "") << " -> "
      << static_cast<int>(c.outcome);
}

class LostBox : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostBox, EndsTheRunLostChargingNoPin) {
  const LostCase& c = GetParam();
  test::ScreenRunFixture fx;
  test::SimBox box(fx, "");
  const uint32_t pass = c.mode == SelfTestMode::Loop ? 2 : 1;
  CutPort port(box, c.cut, pass, 5);
  fx.UsePort(port);
  test::MemorySink sink;
  RunReport report(sink, {"1.1.0", "sim"}, fx.link, fx.wallClock);
  RunSettings settings;
  settings.mode = c.mode;
  settings.passes = 3;
  settings.keepGoing = c.keepGoing;
  BatchFrontEnd lines(settings, fx.out, fx.err, fx.clock);
  SelfTestRun run = RunOf(settings, c.mode);
  run.confirmFailures = c.identified;
  MismatchLog mismatches;
  if (c.diagnose) run.diagnose = &mismatches;
  run.frontEnd = &lines;
  run.observers = {&port, &report};

  const RunEnd end = fx.engine.Run(run);
  ASSERT_EQ(end.outcome, c.outcome) << fx.out.text;
  const std::string last = fx.out.Lines().back();
  if (c.outcome == RunOutcome::Fail) {
    EXPECT_EQ(BatchExitStatus(end), 1);
    EXPECT_NE(last.find("FAIL: "), std::string::npos) << "nothing tells it from a failing box: " << last;
    return;
  }
  EXPECT_EQ(BatchExitStatus(end), 3);
  EXPECT_EQ(end.failed.pass, pass);
  EXPECT_EQ(end.failed.step, 5);
  EXPECT_EQ(end.failed.outcome, StepOutcome::Lost);
  EXPECT_EQ(end.failed.pin, 0) << "no pin charged";
  EXPECT_EQ(end.failedPasses, 0u);
  EXPECT_EQ(end.reason.rfind(c.reason, 0), 0u) << end.reason;
  const std::string where = c.mode == SelfTestMode::Loop ? "pass 2, step 5" : "step 5";
  EXPECT_EQ(last,
            "LOST: " + where + " (VHH pins test): the box stopped answering, nothing is charged to it; " + end.reason);
  EXPECT_EQ(fx.out.text.find("BAD"), std::string::npos) << fx.out.text;
  EXPECT_FALSE(FailureTones(fx.speaker.tones)) << "no failure tones";
  for (const std::string& record : sink.lines) {
    EXPECT_EQ(record.find("\"result\":\"bad\""), std::string::npos) << record;
  }
  EXPECT_NE(sink.lines.back().find("\"result\":\"lost\""), std::string::npos) << sink.lines.back();
  EXPECT_NE(sink.lines.back().find("\"reason\":" + JsonString(end.reason)), std::string::npos) << sink.lines.back();
  // A box that only went silent still took the resets.
  if (c.cut == Cut::ReadsDead) {
    EXPECT_TRUE(box->AllSwitchesOff()) << "a switch of the box was left on";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, LostBox,
    ::testing::Values(LostCase{"port_fails", Cut::PortFails, SelfTestMode::Single, false, true, false, RunOutcome::Lost,
                               "ppdev: "},
                      // A port that fails loses the run whether or not the box was known.
                      LostCase{"port_fails_unidentified_box", Cut::PortFails, SelfTestMode::Single, false, false, false,
                               RunOutcome::Lost, "ppdev: "},
                      LostCase{"port_fails_keeping_going", Cut::PortFails, SelfTestMode::Loop, true, true, false,
                               RunOutcome::Lost, "ppdev: "},
                      LostCase{"box_silent", Cut::ReadsDead, SelfTestMode::Single, false, true, false, RunOutcome::Lost,
                               "no programmer answers the presence probe at 0x278 after the reset"},
                      LostCase{"box_silent_keeping_going", Cut::ReadsDead, SelfTestMode::Loop, true, true, false,
                               RunOutcome::Lost, "no programmer answers the presence probe"},
                      // A box that never passed the probe runs as it is: its failures stand.
                      LostCase{"box_silent_unidentified", Cut::ReadsDead, SelfTestMode::Single, false, false, false,
                               RunOutcome::Fail, ""},
                      // A diagnose pass is lost at the step after which the box no longer
                      // answers, before that step is told: no step is charged, so there is
                      // nothing to diagnose (the diagnosis follows a pass or a failure only).
                      LostCase{"port_fails_diagnosing", Cut::PortFails, SelfTestMode::Single, false, true, true,
                               RunOutcome::Lost, "ppdev: "},
                      LostCase{"box_silent_diagnosing", Cut::ReadsDead, SelfTestMode::Single, false, true, true,
                               RunOutcome::Lost, "no programmer answers the presence probe at 0x278 after the reset"}),
    [](const auto& info) { return std::string(info.param.name); });

// On the screen the step of a lost box ends with LOST and what to look at,
// in place of BAD P, without the failure tones; the key wait follows.
TEST(LostBoxOnScreen, TheStepSaysLostNeverBadP) {
  for (Cut cut : {Cut::PortFails, Cut::ReadsDead}) {
    test::ScreenRunFixture fx;
    test::SimBox box(fx, "");
    CutPort port(box, cut, 1, 5);
    fx.UsePort(port);
    fx.observers = {&port};
    // The screen as the key wait after the result finds it; the script ends there.
    std::string shown;
    fx.keys.PushChar('\r');
    fx.keys.beforeWait = [&] {
      if (fx.keys.Pending() == 0 && shown.empty()) {
        for (int r = 0; r < 25; ++r) shown += fx.video.RowText(r) + "\n";
      }
    };
    EXPECT_THROW(RunSelfTest(fx.menu), test::ScriptExhausted);
    EXPECT_NE(shown.find("Step 5: VHH pins test...... LOST"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" No answer: check cable, power"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("BAD P"), std::string::npos) << shown;
    EXPECT_TRUE(fx.speaker.tones.empty()) << "no failure tones";
  }
}

}  // namespace
}  // namespace qz
