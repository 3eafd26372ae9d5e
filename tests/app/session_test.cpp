// SPDX-License-Identifier: GPL-2.0-or-later
// The session as main builds it: an observer it is given is told the runs of
// the menu and of the self-test without the screen alike; an observer's file
// that cannot be opened is one line naming it, before the port is touched;
// the end on a terminating signal reaches the session started last, and no
// session once it is gone.
#include "app/session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/main_screen.h"
#include "app/startup.h"
#include "frontends/screen_runs.h"
#include "platform/host/quote.h"
#include "platform/ports/port_io.h"
#include "selftest/selftest.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tmux.h"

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

TEST_F(SessionTest, AnObserverKeptBeforeStartIsToldEachRunAfterTheReport) {
  test::MemorySink records;
  fx.host.reportLines = &records;
  const char* argv[] = {"qzcheck", "--self-test"};
  std::string error;
  const std::optional<CommandLine> line = ParseCommandLine(2, argv, &error);
  ASSERT_TRUE(line) << error;
  std::unique_ptr<Session> session = OpenSession(*line, ProgramPortBackends(), fx.host, &fx.errors);
  ASSERT_NE(session, nullptr) << ::testing::PrintToString(fx.errors);
  // What the report had written when the observer heard of the run's start.
  class RecordsAtStart : public EventLog {
   public:
    explicit RecordsAtStart(const test::MemorySink& sink) : sink_(sink) {}
    void RunStarted(SelfTestMode mode) override {
      seen = sink_.lines.size();
      EventLog::RunStarted(mode);
    }
    size_t seen = 0;

   private:
    const test::MemorySink& sink_;
  };
  RecordsAtStart& log = session->Observe(std::make_unique<RecordsAtStart>(records));
  session->Start(fx.process, fx.speaker);
  EXPECT_EQ(RunBatchSelfTest(*session, fx.out, fx.err), 0) << fx.err.text;
  EXPECT_EQ(log.events, SingleRun());
  EXPECT_GT(log.seen, 0u) << "the report is told first";
}

// A port that counts every access made to it.
class CountingPort : public PortIo {
 public:
  int accesses = 0;
  void Out(uint16_t, uint8_t) override { ++accesses; }
  uint8_t In(uint16_t) override {
    ++accesses;
    return 0xFF;
  }
  void IoPause() override { ++accesses; }
  void Prepare(uint16_t) override { ++accesses; }
};

// An observer's row with a path it cannot open.
struct BadPathCase {
  const ObserverRow* row;
  const char* kind;                                // what is wrong with the path
  std::string (*path)(const std::string& folder);  // in a fresh folder
};

void PrintTo(const BadPathCase& c, std::ostream* os) { *os << c.row->from << " " << c.kind; }

std::vector<BadPathCase> BadPathCases() {
  std::vector<BadPathCase> cases;
  for (const ObserverRow& row : ProgramObservers()) {
    cases.push_back({&row, "InAFolderThatIsNot", [](const std::string& folder) { return folder + "/no/such/f"; }});
    cases.push_back({&row, "OnAFolder", [](const std::string& folder) { return folder; }});
  }
  return cases;
}

class ObserverFileTest : public ::testing::TestWithParam<BadPathCase> {
 protected:
  ObserverFileTest() {
    fx.host.port = &port;
    fx.host.trace = nullptr;
    fx.host.reportLines = nullptr;
  }
  test::SessionFixture fx;
  CountingPort port;
};

TEST_P(ObserverFileTest, ThatCannotBeOpenedIsOneLineNamingItAndThePortIsNotTouched) {
  const BadPathCase& c = GetParam();
  test::TempDir dir;
  const std::string path = c.path(dir.path());
  std::vector<std::string> args{"qzcheck", "--self-test"};
  if (c.row->from.starts_with("--")) {
    args.push_back(std::string(c.row->from) + "=" + path);
  } else {
    fx.env.vars[std::string(c.row->from)] = path;
  }
  EXPECT_FALSE(fx.Open(args));
  ASSERT_EQ(fx.errors.size(), 1u) << ::testing::PrintToString(fx.errors);
  const std::string named = std::string(c.row->file) + " " + QuoteForMessage(path);
  EXPECT_EQ(fx.errors[0].rfind(named, 0), 0u) << fx.errors[0];
  EXPECT_EQ(port.accesses, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ObserverFileTest, ::testing::ValuesIn(BadPathCases()), [](const auto& info) {
  std::string name;
  for (const char ch : info.param.row->from) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0) name += ch;
  }
  return name + "_" + info.param.kind;
});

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
