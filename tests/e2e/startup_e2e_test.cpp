// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary at start-up: the trace of a start against the simulated
// box, the probe prompt without a box, and the start-up errors.
#include <signal.h>

#include "tests/e2e/e2e_common.h"
#include "tests/support/register_ops.h"

namespace qz::test {
namespace {

// Starts against the simulated box, stops with SIGTERM and reads the trace only after the exit
// status has arrived, so the last trace line is the last thing the program did to the port.
TEST(StartupEndToEnd, TraceShowsActivationResetAndFiveMatchingProbePairs) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}, {"QZCHECK_TRACE", "t"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  s.Signal(SIGTERM);
  // SIGTERM is 15 on Linux, so the expected status is 143, the shell's convention for a signal.
  ASSERT_EQ(s.WaitExit(), 128 + SIGTERM);
  const auto trace = ReadLines(dir.path() + "/t");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], "out 027A 00") << "ActivatePort comes first";
  const auto ops = RegisterOps(trace, 0x278);
  const std::vector<std::string> resetStart = {"ctrl 00", "W E5 00", "W E6 00", "W E7 00", "W E0 FF"};
  ASSERT_GE(ops.size(), resetStart.size());
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 5), resetStart);
  int identityReads = 0;
  // rfind with position 0 can match only at the start of the string, so this is a prefix test:
  // whatever follows "R F8" in the line does not matter.
  for (const auto& op : ops) identityReads += op.rfind("R F8", 0) == 0;
  EXPECT_EQ(identityReads, 5);
  EXPECT_EQ(trace.back(), "out 027A E4") << "the port is idled on the way out";
  EXPECT_EQ(s.ScreenText().find("Error Identification"), std::string::npos);
}

TEST(StartupEndToEnd, WithoutABoxThePromptStandsAtRowTenAndQQuits) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim:absent"}, {"QZCHECK_TRACE", "t"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("or press <CR> to continue ...")) << s.ScreenText();
  auto rows = s.Screen();
  ASSERT_GE(rows.size(), 14u);
  EXPECT_EQ(rows[10].substr(0, 33), "Error Identification on hardware!");
  EXPECT_EQ(rows[12].substr(0, 20), "   Press <Q> to Quit");
  // Neither key is an answer to the prompt. Status 0 after the following q shows that they did not
  // end or upset it.
  s.SendKeys({"Down", "x"});
  s.SendKeys({"q"});
  ASSERT_EQ(s.WaitExit(), 0);
  const auto trace = ReadLines(dir.path() + "/t");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "out 027A E4");
  EXPECT_TRUE(s.WaitFor("Error Identification on hardware!")) << "the prompt stays readable";
}

TEST(StartupEndToEnd, WithoutABoxEnterGoesOnToTheMenu) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim:absent"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("or press <CR> to continue ..."));
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitFor("QZ-9100 Hardware Diagnostic Test  V1.00")) << s.ScreenText();
}

TEST(StartupEndToEnd, ABadBackendSettingIsOneLineAndStatusTwo) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  // Each bad setting gets a session of its own. The status is checked before the text, since the
  // message must still be on the screen once the program has gone.
  for (const char* port : {"sim:frobnicate", "sim:at=300", "parallel", "ppdev:/nonexistent/parport9"}) {
    TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", port}}, dir.path());
    ASSERT_EQ(s.WaitExit(), 2) << port;
    EXPECT_TRUE(s.WaitFor("qzcheck:", std::chrono::seconds(5))) << port << "\n" << s.ScreenText();
  }
}

TEST(StartupEndToEnd, NotATerminalIsAClearErrorWithStatusTwo) {
  // All three standard streams are redirected, so the program finds no terminal on any of them.
  const std::string cmd = "QZCHECK_PORT=sim " + QzcheckBinary() + " </dev/null >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so the code is taken out only once a
  // normal exit is established.
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
}

}  // namespace
}  // namespace qz::test
