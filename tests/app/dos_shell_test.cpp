// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/main_screen.h"
#include "platform/host/host.h"
#include "platform/terminal/video.h"
#include "tests/support/program_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::ProgramFixture;
using test::ScriptExhausted;

// Runs the DOS shell command against a simulated screen, keyboard and environment, with a launcher
// that starts nothing but records what the interpreter would have met. SetUp connects the
// launcher, opens the main screen and keeps a copy of its cells, against which the restored screen
// is compared. When a key is awaited and none is queued, ScriptExhausted is thrown, which lets a
// test read the message while the command is still waiting. Such a run never restores the screen,
// so the main window must be shown again before the next one.
constexpr const char* kHeader = "Type EXIT to return to diagnostic program !\n";

// Looks at the program's state at the moment the interpreter is started.
class WatchingLauncher : public Launcher {
 public:
  // What the next Run reports; a test sets it beforehand to play a failed launch.
  LaunchResult result = LaunchResult::Ran;
  // Paths in the order of the calls. They pile up over several runs, so a test clears the list or
  // looks at the last entry.
  std::vector<std::string> runs;
  std::string screenText;             // console text on the screen at launch
  std::optional<std::string> prompt;  // PROMPT as the interpreter inherits it
  // Starts as true so that a test expecting false also fails when Run was never called.
  bool mainWindowShown = true;
  // Run uses this and env without a null check, so both must be set before the command runs.
  // Neither is owned here.
  Ui* ui = nullptr;            // the screen whose main window is looked at
  Environment* env = nullptr;  // the environment the interpreter inherits
  LaunchResult Run(const std::string& path) override {
    runs.push_back(path);
    // Copied now, because the command goes on changing the screen after the launch returns.
    screenText = ui->video.transcript;
    prompt = env->Get("PROMPT");
    mainWindowShown = ui->MainWindow->visible != 0;
    return result;
  }
};

class DosShellTest : public ::testing::Test {
 protected:
  ProgramFixture fx;
  WatchingLauncher launcher;
  std::array<uint16_t, kScreenCols * kScreenRows> mainScreen{};
  void SetUp() override {
    fx.program.host.launcher = &launcher;
    launcher.ui = &fx.ui;
    launcher.env = &fx.env;
    OpenMainScreen(fx.ui);
    // Taken only after the main screen is open; an earlier copy would hold a blank screen and make
    // the later comparisons worthless.
    mainScreen = fx.video.cells;
  }
};

TEST_F(DosShellTest, ShellRunsOnAClearedScreenWithThePromptSetAndTheScreenComesBack) {
  fx.env.vars["COMSPEC"] = "C:\\COMMAND.COM";
  RunDosShell(fx.program);
  EXPECT_EQ(launcher.runs, std::vector<std::string>{"C:\\COMMAND.COM"});
  // An exact match, so the header is the only console text printed before the launch.
  EXPECT_EQ(launcher.screenText, kHeader);
  EXPECT_EQ(launcher.prompt, "$P$G$G");
  EXPECT_FALSE(launcher.mainWindowShown);
  EXPECT_EQ(fx.keys.waits, 0) << "a shell that ran is not followed by a key wait";
  EXPECT_EQ(fx.video.cells, mainScreen);
  EXPECT_NE(fx.ui.MainWindow->visible, 0);
  EXPECT_EQ(fx.video.cursorCol, 0);
  EXPECT_EQ(fx.video.cursorRow, 50) << "cursor parked below the screen";
  EXPECT_EQ(fx.env.vars["PROMPT"], "$P$G$G") << "the setting stays for later shells";
}

// An empty optional leaves the variable unset, while "" sets it to nothing. Both must make the
// search move on to the next choice.
struct InterpreterCase {
  const char* name;
  std::optional<std::string> comspec;
  std::optional<std::string> shell;
  std::string expected;
};

TEST_F(DosShellTest, InterpreterIsComspecThenShellThenBinSh) {
  const InterpreterCase cases[] = {
      {"COMSPEC wins", "/usr/bin/dash", "/bin/bash", "/usr/bin/dash"},
      {"SHELL when COMSPEC unset", std::nullopt, "/bin/bash", "/bin/bash"},
      {"SHELL when COMSPEC empty", "", "/bin/bash", "/bin/bash"},
      {"/bin/sh when neither", std::nullopt, std::nullopt, "/bin/sh"},
      {"/bin/sh when both empty", "", "", "/bin/sh"},
  };
  for (const InterpreterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's variables, as well as the PROMPT that the command leaves behind.
    fx.env.vars.clear();
    if (c.comspec) fx.env.vars["COMSPEC"] = *c.comspec;
    if (c.shell) fx.env.vars["SHELL"] = *c.shell;
    launcher.runs.clear();
    RunDosShell(fx.program);
    EXPECT_EQ(launcher.runs, std::vector<std::string>{c.expected});
  }
}

struct FailureCase {
  const char* name;
  LaunchResult result;
  std::string message;  // console text after the header, while the key is awaited
};

TEST_F(DosShellTest, FailedLaunchReportsAndWaitsForAKey) {
  // The third failure prints nothing of its own, yet the command must still wait for a key.
  const FailureCase cases[] = {
      {"not found", LaunchResult::NotFound, "\n C:\\DOS\\NOPE.COM can not be found\n Press any key to return..."},
      {"no memory", LaunchResult::NoMemory, "\n Not enough memory to execute DOS shell\n Press any key to return..."},
      {"other failure", LaunchResult::OtherFailure, ""},
  };
  fx.env.vars["COMSPEC"] = "C:\\DOS\\NOPE.COM";
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    launcher.result = c.result;

    // Without a key the command stays in its wait, the message on the screen.
    EXPECT_THROW(RunDosShell(fx.program), ScriptExhausted);
    // Equality on each pass also shows that the console text starts afresh with every run.
    EXPECT_EQ(fx.video.transcript, kHeader + c.message);
    if (c.result == LaunchResult::NotFound) {
      // The header fills row 0 and the message opens with a line end, so row 1 is blank and the
      // text is on row 2. The 34 characters include one blank after the message, which shows that
      // nothing follows it directly.
      EXPECT_EQ(fx.video.RowText(2).substr(0, 34), " C:\\DOS\\NOPE.COM can not be found ");
      EXPECT_EQ(fx.video.RowText(3).substr(0, 28), " Press any key to return... ");
    }
    // The run above was broken off by the exception with the main window still hidden.
    fx.ui.ShowWindow(fx.ui.MainWindow);

    // One key, and the screen is restored.
    fx.keys.PushChar('z');
    // A second key shows that the command takes just one: 'z' ends the wait and 'k' stays queued.
    fx.keys.PushChar('k');
    RunDosShell(fx.program);
    EXPECT_EQ(fx.keys.Pending(), 1u) << "exactly one key is taken";
    EXPECT_EQ(fx.video.cells, mainScreen);
    EXPECT_EQ(fx.video.cursorRow, 50);
    EXPECT_NE(fx.ui.MainWindow->visible, 0);
    // Removes the leftover 'k'; otherwise the next pass would find a key and its first run would
    // not throw.
    fx.keys.WaitKey();
  }
}

TEST_F(DosShellTest, PathIsPrintedAsTextAndALongOneIsCut) {
  launcher.result = LaunchResult::NotFound;
  // The percent signs must appear unchanged, which fails if the path is ever used as a format
  // string.
  fx.env.vars["COMSPEC"] = "C:\\%s%n%d\\CMD.EXE";
  EXPECT_THROW(RunDosShell(fx.program), ScriptExhausted);
  EXPECT_EQ(fx.video.transcript,
            std::string(kHeader) + "\n C:\\%s%n%d\\CMD.EXE can not be found\n Press any key to return...");

  fx.ui.ShowWindow(fx.ui.MainWindow);
  // 5001 characters, far more than the message may show. Only the printed text is cut, not the
  // path that is launched.
  const std::string longPath = "/" + std::string(5000, 'a');
  fx.env.vars["COMSPEC"] = longPath;
  EXPECT_THROW(RunDosShell(fx.program), ScriptExhausted);
  EXPECT_EQ(launcher.runs.back(), longPath) << "the launch gets the whole path";
  const std::string& text = fx.video.transcript;
  EXPECT_EQ(text.rfind(std::string(kHeader) + "\n /aaaa", 0), 0u);
  EXPECT_LT(text.size(), 1000u);
  // These 28 characters must survive the cut, so the path is shortened and not the message as a
  // whole.
  EXPECT_EQ(text.substr(text.size() - 28), "\n Press any key to return...");
}

}  // namespace
}  // namespace qz
