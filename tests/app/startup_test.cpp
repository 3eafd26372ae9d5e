// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/startup.h"

#include <gtest/gtest.h>

#include "link/probe.h"
#include "platform/ports/ppdev_port.h"
#include "platform/terminal/keyboard.h"
#include "tests/platform/ports/fake_ppdev.h"
#include "tests/support/param_names.h"
#include "tests/support/register_ops.h"
#include "tests/support/session_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::SessionFixture;

// Runs start-up from the command line to the point where the main screen would open, against
// scripted keys, clock and port. Opening the session takes in the arguments, which the option
// tests check straight away. StartupBeforeMainScreen then resets the port, calibrates the delays
// and probes the hardware, and gives either an exit status or nullopt to go on. When the probe
// fails it asks the user whether to continue, with the backend's reason below the prompt if there
// is one. Files, keys and the port have to be in place before the session is opened and run.
struct OptionCase {
  std::vector<std::string> args;
  // mono is compared as a number with MonoDisplay; quiet counts just as zero or not zero, since
  // QuietFailure is compared as a truth value.
  uint16_t mono, quiet;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << "arguments";
  for (const std::string& a : c.args) *os << " " << a;
  *os << ": mono " << c.mono << ", quiet " << c.quiet;
}

// The arguments themselves: "qzcheck /Bw /d" is qzcheck_Bw_d.
std::string OptionCaseName(const ::testing::TestParamInfo<OptionCase>& info) {
  // gtest needs a different name for each case. Letter case survives in the name, which keeps
  // "/BW" and "/bw" apart.
  std::string args;
  for (const std::string& a : info.param.args) args += a + " ";
  return test::ParamName(args);
}

class OptionsTest : public ::testing::TestWithParam<OptionCase> {
 protected:
  SessionFixture fx;
};

// As main takes them: the session of the full screen.
TEST_P(OptionsTest, AreWholeArgumentsInAnyLetterCase) {
  const OptionCase& c = GetParam();
  // An assertion and not an expectation, because the checks below need an open session.
  ASSERT_TRUE(fx.Open(c.args)) << ::testing::PrintToString(fx.errors);
  EXPECT_EQ(fx.ui.MonoDisplay, c.mono);
  EXPECT_EQ(fx.program().settings.QuietFailure, c.quiet != 0);
}

// An option must match as a whole, slash included: "/B", "/BWX", "BW", "/DD" and "D" set nothing.
// Giving "/D" twice has the same effect as once.
INSTANTIATE_TEST_SUITE_P(Arguments, OptionsTest,
                         ::testing::Values(OptionCase{{"qzcheck"}, 0, 0}, OptionCase{{"qzcheck", "/BW"}, 1, 0},
                                           OptionCase{{"qzcheck", "/bw"}, 1, 0},
                                           OptionCase{{"qzcheck", "/Bw", "/d"}, 1, 1},
                                           OptionCase{{"qzcheck", "/D", "/bW"}, 1, 1},
                                           OptionCase{{"qzcheck", "/D", "/D"}, 0, 1},
                                           // ("-BW" is refused as an unknown option, as any "-x")
                                           OptionCase{{"qzcheck", "/B", "/BWX", "BW", "/DD", "D"}, 0, 0},
                                           // argument 0 is visited too
                                           OptionCase{{"/bw"}, 1, 0}),
                         OptionCaseName);

class StartupTest : public ::testing::Test {
 protected:
  SessionFixture fx;
  std::vector<std::string> args{"qzcheck"};
  // The status start-up ends the program with, or -1 when it goes on to the
  // main screen; the session is built as main builds it.
  int RunToExit() {
    EXPECT_TRUE(fx.Open(args)) << ::testing::PrintToString(fx.errors);
    // -1 can't be mixed up with the statuses 0 and 1 that these tests expect from an exit.
    return StartupBeforeMainScreen(fx.program()).value_or(-1);
  }
  // Just the left 40 columns, so the expected texts are padded with blanks to that width.
  std::string Row(int r) { return fx.video.RowText(r).substr(0, 40); }
};

TEST_F(StartupTest, ProbeMismatchPromptsAtRowTenAndQuitsOnQ) {
  // Neither 'x' nor F1 answers the prompt; it keeps waiting until the 'q'.
  fx.keys.PushChar('x');
  fx.keys.PushScan(scan::F1);  // both codes of an extended key are consumed
  fx.keys.PushChar('q');
  EXPECT_EQ(RunToExit(), 0);
  EXPECT_EQ(fx.keys.Pending(), 0u);
  EXPECT_EQ(Row(10), "Error Identification on hardware!       ");
  EXPECT_EQ(Row(12), "   Press <Q> to Quit                    ");
  EXPECT_EQ(Row(13), "   or press <CR> to continue ...        ");
  EXPECT_EQ(fx.trace.lines.back(), "out 027A E4") << "the port is idled last";
  EXPECT_EQ(fx.files.files.size(), 0u) << "the setting files are not written";
}

// A port whose backend knows why nothing answers at one address.
class ExplainedPort : public test::ScriptedPort {
 public:
  // The base the session uses when no setting file chooses another, so by default the reason
  // applies.
  uint16_t at = 0x278;
  std::string reason;
  std::vector<uint16_t> asked;
  // Gives the reason for one address and notes each base it is asked about, so a test can show
  // that start-up asks once, and about the port in use.
  std::string WhyNoAnswer(uint16_t base) override {
    asked.push_back(base);
    return base == at ? reason : std::string();
  }
};

TEST_F(StartupTest, TheReasonNothingAnswersStandsBelowThePromptWhichStaysAsItIs) {
  ExplainedPort port;
  port.reason = "ppdev: no /dev/parportN at 0x278: the kernel lists no parallel port at this address";
  // Must come before RunToExit, which opens the session from the host as it is then.
  fx.host.port = &port;
  fx.keys.PushChar('q');
  EXPECT_EQ(RunToExit(), 0);
  EXPECT_EQ(port.asked, (std::vector<uint16_t>{0x278}));
  EXPECT_EQ(Row(10), "Error Identification on hardware!       ");
  EXPECT_EQ(Row(11), std::string(40, ' '));
  EXPECT_EQ(Row(12), "   Press <Q> to Quit                    ");
  EXPECT_EQ(Row(13), "   or press <CR> to continue ...        ");
  EXPECT_EQ(fx.video.RowText(14), std::string(80, ' '));
  // The lines, indented like the prompt, broken at blanks within the screen.
  std::string joined;
  int row = 15;
  // Stops at the first blank row; the loop further down then checks that nothing follows it.
  for (; row < 25 && fx.video.RowText(row) != std::string(80, ' '); ++row) {
    const std::string text = fx.video.RowText(row);
    EXPECT_EQ(text.substr(0, 3), "   ") << text;
    EXPECT_EQ(text.back(), ' ') << "nothing in the last column: " << text;
    // Cuts off the indent and the trailing blanks: with the last character in column 9 the length
    // is 9 - 2 = 7, columns 3 to 9. One blank between rows stands for the one at which the line
    // was broken.
    joined += (joined.empty() ? "" : " ") + text.substr(3, text.find_last_not_of(' ') - 2);
  }
  // Start-up adds the full stop and the hint about the simulated port itself; the backend supplies
  // just the reason.
  EXPECT_EQ(joined, port.reason + ". QZCHECK_PORT=sim tries the program without hardware.");
  // The reason alone has 83 characters, while a row offers 76 between the indent and the free last
  // column, so at least rows 15 and 16 are in use.
  EXPECT_GE(row, 17) << "a reason this long takes two lines";
  for (; row < 25; ++row) EXPECT_EQ(fx.video.RowText(row), std::string(80, ' ')) << row;
  EXPECT_NE(fx.video.transcript.find("continue ...\n\n   ppdev: no /dev/parportN"), std::string::npos)
      << "the normal screen shows it after the exit too:\n"
      << fx.video.transcript;
}

TEST_F(StartupTest, ThePromptTakesTheSameKeysBesideTheReason) {
  ExplainedPort port;
  port.reason = "ppdev: /dev/parport0 (printer port 0x278): the port went away";
  fx.host.port = &port;
  fx.keys.PushChar('x');
  fx.keys.PushScan(scan::F1);
  fx.keys.PushChar('\r');
  // Carriage return goes on to the main screen, but ProgrammerPresent stays 0, as the probe found
  // nothing.
  EXPECT_EQ(RunToExit(), -1);
  EXPECT_EQ(fx.keys.Pending(), 0u);
  EXPECT_EQ(fx.program().ProgrammerPresent, 0);
}

TEST_F(StartupTest, TheCursorStaysAfterThePromptWhenAReasonIsShown) {
  ExplainedPort port;
  port.reason = "ppdev: /dev/parport0 (printer port 0x278): the port went away";
  fx.host.port = &port;
  try {
    // No key is queued, so the wait throws and the screen stays as the user would see it at the
    // prompt. The empty catch is intended: the checks come after it.
    RunToExit();
  } catch (const test::ScriptExhausted&) {
  }
  // The prompt's last line fills columns 0 to 31, so the cursor belongs in column 32 of row 13,
  // although the reason is shown further down.
  EXPECT_EQ(fx.video.cursorCol, 32);
  EXPECT_EQ(fx.video.cursorRow, 13);
}

TEST_F(StartupTest, WithoutAReasonNothingStandsBelowThePrompt) {
  ExplainedPort port;
  port.at = 0x378;  // knows something of another address only
  port.reason = "ppdev: no /dev/parportN at 0x378";
  fx.host.port = &port;
  fx.keys.PushChar('q');
  EXPECT_EQ(RunToExit(), 0);
  for (int row = 14; row < 25; ++row) EXPECT_EQ(fx.video.RowText(row), std::string(80, ' ')) << row;
  // The transcript must not carry the other address's reason either, since it is shown after the
  // exit.
  EXPECT_EQ(fx.video.transcript.find("0x378"), std::string::npos);
}

// The real ppdev backend on a machine whose kernel lists no port at 0x278.
TEST_F(StartupTest, APpdevMachineWithoutThePortSaysSoBelowThePrompt) {
  test::FakePpdevSys kernel;
  // The one port this kernel lists is at 0x378, while the session, without a setting file, looks
  // at 0x278.
  kernel.AddParport(0, 0x378);
  PpdevPort ppdev(kernel);
  ASSERT_EQ(ppdev.Check(0x278), "");
  fx.host.port = &ppdev;
  fx.keys.PushChar('q');
  EXPECT_EQ(RunToExit(), 0);
  // Compares just the first 36 characters, so the wording after the address and its line breaks
  // may change.
  EXPECT_EQ(fx.video.RowText(15).substr(0, 36), "   ppdev: no /dev/parportN at 0x278:");
}

TEST_F(StartupTest, CarriageReturnOrLineFeedGoesOnWithoutTheProgrammer) {
  for (char key : {'\r', '\n'}) {
    // A fixture of its own for each key, so nothing the first run left in the session, screen or
    // port reaches the second.
    SessionFixture f;
    f.keys.PushChar(key);
    ASSERT_TRUE(f.Open(args));
    EXPECT_EQ(StartupBeforeMainScreen(f.program()), std::nullopt);
    EXPECT_EQ(f.program().ProgrammerPresent, 0);
    EXPECT_EQ(f.keys.Pending(), 0u);
  }
}

TEST_F(StartupTest, SettingFileChoosesThePortAndTheOrderIsResetCalibrateProbe) {
  fx.files.files["QZCHECK.dat"] = "1\r\n";
  fx.keys.PushChar('\r');
  EXPECT_EQ(RunToExit(), -1);
  EXPECT_EQ(fx.link().PortBase, 0x378);
  // Turns the raw port trace into register operations for this base; the base has to be the one
  // the setting file chose.
  const auto ops = test::RegisterOps(fx.trace.lines, 0x378);
  // The entries are indexed right below, so a shorter list must end the test here.
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], "ctrl 00") << "the port is activated first";
  EXPECT_EQ(ops[1], "W E5 00") << "then the reset";
  // The first reset waits with the default table (9 per unit), before the calibration.
  const auto firstDelay = std::find(ops.begin(), ops.end(), "delay 50");
  ASSERT_NE(firstDelay, ops.end());
  // The calibration leaves no entry in the list, so the probe's first write directly follows the
  // reset's wait.
  EXPECT_EQ(*(firstDelay + 1), "W E7 00") << "the probe follows the calibration";
  EXPECT_EQ(fx.link().Delays.unit1, 1000);
}

TEST_F(StartupTest, ATooFastMachineShowsTheMessageAtRowEightAndExitsOne) {
  // The calibration refuses a clock this fast. No key is queued, so the run also shows that
  // start-up ends without waiting for one.
  fx.clock.passesPerTick = 70000;
  EXPECT_EQ(RunToExit(), 1);
  EXPECT_EQ(fx.video.RowText(8).substr(0, 7), "Cation:");
  EXPECT_EQ(fx.video.RowText(10).substr(0, 41), "        PC execution speed is too fast., ");
  EXPECT_EQ(fx.video.RowText(11).substr(0, 46), "        slow down it, and repeat the software.");
  EXPECT_EQ(fx.video.bellsPending, 1);
  EXPECT_EQ(fx.trace.Matching("out 027A E4").size(), 0u) << "this exit does not idle the port";
  EXPECT_EQ(fx.video.transcript.substr(0, 9), "Cation:\n\n") << "kept for the normal screen";
}

TEST_F(StartupTest, AMatchingProbeSetsProgrammerPresent) {
  // Answer every identity read correctly; the reset's variant read gets 0xFF.
  fx.port.statusReads = {0xF0, 0xF0};
  // The answers come from ProbeTable itself, one for each entry and in its order, so the test
  // follows when the table changes.
  for (const ProbeEntry& e : ProbeTable) fx.port.QueueRegisterRead(e.expected);
  EXPECT_EQ(RunToExit(), -1);
  EXPECT_EQ(fx.program().ProgrammerPresent, 1);
  EXPECT_EQ(fx.keys.waits, 0) << "no prompt";
}

}  // namespace
}  // namespace qz
