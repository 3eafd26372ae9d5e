#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/state.h"
#include "link/delays.h"
#include "link/port_link.h"
#include "link/probe.h"
#include "platform/keyboard.h"
#include "tests/support/fakes.h"
#include "tests/support/register_ops.h"
#include "ui/window.h"

namespace qz {
namespace {

using test::ExitCalled;
using test::PlatformFixture;

struct OptionCase {
  std::vector<const char*> args;
  uint16_t mono, quiet;
};

class OptionsTest : public ::testing::TestWithParam<OptionCase> {
 protected:
  PlatformFixture fx;
};

TEST_P(OptionsTest, AreWholeArgumentsInAnyLetterCase) {
  const OptionCase& c = GetParam();
  TakeOptions(static_cast<int>(c.args.size()), c.args.data());
  EXPECT_EQ(MonoDisplay, c.mono);
  EXPECT_EQ(QuietFailure, c.quiet);
}

INSTANTIATE_TEST_SUITE_P(Arguments, OptionsTest,
                         ::testing::Values(OptionCase{{"qzcheck"}, 0, 0}, OptionCase{{"qzcheck", "/BW"}, 1, 0},
                                           OptionCase{{"qzcheck", "/bw"}, 1, 0},
                                           OptionCase{{"qzcheck", "/Bw", "/d"}, 1, 1},
                                           OptionCase{{"qzcheck", "/D", "/bW"}, 1, 1},
                                           OptionCase{{"qzcheck", "/D", "/D"}, 0, 1},
                                           OptionCase{{"qzcheck", "/B", "/BWX", "-BW", "BW", "/DD", "D"}, 0, 0},
                                           // argument 0 is visited too
                                           OptionCase{{"/bw"}, 1, 0}));

class StartupTest : public ::testing::Test {
 protected:
  PlatformFixture fx;
  std::vector<const char*> args{"qzcheck"};
  int RunToExit() {
    try {
      StartupTakeSettings(static_cast<int>(args.size()), args.data());
      StartupBeforeMainScreen();
    } catch (const ExitCalled& e) {
      return e.status;
    }
    return -1;
  }
  std::string Row(int r) { return fx.video.RowText(r).substr(0, 40); }
};

TEST_F(StartupTest, ProbeMismatchPromptsAtRowTenAndQuitsOnQ) {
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

TEST_F(StartupTest, CarriageReturnOrLineFeedGoesOnWithoutTheProgrammer) {
  for (char key : {'\r', '\n'}) {
    test::ResetProgramState();
    fx.keys.PushChar(key);
    EXPECT_EQ(RunToExit(), -1);
    EXPECT_EQ(ProgrammerPresent, 0);
    EXPECT_EQ(fx.keys.Pending(), 0u);
  }
}

TEST_F(StartupTest, SettingFileChoosesThePortAndTheOrderIsResetCalibrateProbe) {
  fx.files.files["QZCHECK.dat"] = "1\r\n";
  fx.keys.PushChar('\r');
  EXPECT_EQ(RunToExit(), -1);
  EXPECT_EQ(PortBase, 0x378);
  const auto ops = test::RegisterOps(fx.trace.lines, 0x378);
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], "ctrl 00") << "the port is activated first";
  EXPECT_EQ(ops[1], "W E5 00") << "then the reset";
  // The first reset waits with the default table (9 per unit), before the calibration.
  const auto firstDelay = std::find(ops.begin(), ops.end(), "delay 50");
  ASSERT_NE(firstDelay, ops.end());
  EXPECT_EQ(*(firstDelay + 1), "W E7 00") << "the probe follows the calibration";
  EXPECT_EQ(Delays.unit1, 1000);
}

TEST_F(StartupTest, ATooFastMachineShowsTheMessageAtRowEightAndExitsOne) {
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
  for (const ProbeEntry& e : ProbeTable) fx.port.QueueRegisterRead(e.expected);
  EXPECT_EQ(RunToExit(), -1);
  EXPECT_EQ(ProgrammerPresent, 1);
  EXPECT_EQ(fx.keys.waits, 0) << "no prompt";
}

}  // namespace
}  // namespace qz
