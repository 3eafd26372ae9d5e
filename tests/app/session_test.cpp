// SPDX-License-Identifier: GPL-2.0-or-later
// The session as main builds it: an observer it is given is told the runs of
// the menu and of the self-test without the screen alike; the end on a
// terminating signal reaches the session started last, and no session once
// it is gone.
#include "app/session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/main_screen.h"
#include "app/startup.h"
#include "frontends/screen_runs.h"
#include "selftest/selftest.h"
#include "tests/support/session_fixture.h"

namespace qz {
namespace {

// The events of the runs it is told of, in short.
class EventLog : public SelfTestEvents {
 public:
  std::vector<std::string> events;
  void RunStarted(SelfTestMode mode) override { events.push_back(mode == SelfTestMode::Loop ? "loop" : "single"); }
  void StepEnded(const StepEnd& end) override { events.push_back("step " + std::to_string(end.step)); }
  void RunEnded(const RunEnd&) override { events.push_back("end"); }
};

std::vector<std::string> SingleRun() {
  std::vector<std::string> e{"single"};
  for (int s = 1; s <= kSelfTestSteps; ++s) e.push_back("step " + std::to_string(s));
  e.push_back("end");
  return e;
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    fx.host.port = nullptr;
    fx.env.vars["QZCHECK_PORT"] = "sim";
  }
  test::SessionFixture fx;
};

TEST_F(SessionTest, AnObserverIsToldTheMenusRuns) {
  ASSERT_TRUE(fx.Open({"qzcheck"})) << ::testing::PrintToString(fx.errors);
  EventLog& log = fx.session->Observe(std::make_unique<EventLog>());
  ASSERT_EQ(StartupBeforeMainScreen(fx.program()), std::nullopt);
  OpenMainScreen(fx.ui);
  for (int i = 0; i < 4; ++i) fx.keys.PushChar('\r');
  RunSelfTest(fx.program().MenuRun());
  EXPECT_EQ(log.events, SingleRun());
}

TEST_F(SessionTest, AnObserverIsToldTheRunWithoutTheScreen) {
  ASSERT_TRUE(fx.Open({"qzcheck", "--self-test"})) << ::testing::PrintToString(fx.errors);
  EventLog& log = fx.session->Observe(std::make_unique<EventLog>());
  EXPECT_EQ(RunBatchSelfTest(*fx.session, fx.out, fx.err), 0) << fx.err.text;
  EXPECT_EQ(log.events, SingleRun());
}

// --port wins over QZCHECK_PORT, which still chooses without it.
TEST_F(SessionTest, ThePortOptionWinsOverTheVariable) {
  fx.env.vars["QZCHECK_PORT"] = "ppdev:/nonexistent";
  EXPECT_FALSE(fx.Open({"qzcheck", "--self-test"}));
  ASSERT_TRUE(fx.Open({"qzcheck", "--self-test", "--port=sim"})) << ::testing::PrintToString(fx.errors);
  EXPECT_EQ(std::string(fx.session->backend().name), "sim");
  EXPECT_EQ(RunBatchSelfTest(*fx.session, fx.out, fx.err), 0) << fx.err.text;
  fx.env.vars["QZCHECK_PORT"] = "sim";
  EXPECT_FALSE(fx.Open({"qzcheck", "-P", "ppdev:/nonexistent"})) << "the full screen takes it too";
}

TEST_F(SessionTest, ASignalEndsTheSessionStartedLastAndNoneOnceItIsGone) {
  ASSERT_TRUE(fx.Open({"qzcheck", "--self-test"}));
  fx.link().ActivatePort();
  EXPECT_THROW(
      {
        try {
          EndSessionOnSignal(SIGTERM);
        } catch (const test::ExitCalled& e) {
          EXPECT_EQ(e.status, 128 + SIGTERM);
          throw;
        }
      },
      test::ExitCalled);
  EXPECT_FALSE(fx.link().PortActive()) << "the port is idled on the way out";
  fx.session.reset();
  EndSessionOnSignal(SIGTERM);  // nothing to end: returns
}

}  // namespace
}  // namespace qz
