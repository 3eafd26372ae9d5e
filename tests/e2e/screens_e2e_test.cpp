// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary against the simulated box, driven through tmux: the title
// screen and menu bar, a help page, the self-test, the port dialog and Quit,
// a terminating signal mid-test, and a terminal that is too small.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/e2e_common.h"
#include "tests/support/register_ops.h"

namespace qz::test {
namespace {

// Takes a fresh capture on each call, so two calls may see different moments. Callers first wait
// for the text they are about to check. A row beyond the capture comes back empty, which makes the
// comparison fail instead of reading past the vector's end.
std::string Row(TmuxSession& s, size_t r) {
  auto rows = s.Screen();
  return r < rows.size() ? rows[r] : std::string();
}

TEST(ScreensEndToEnd, TitleScreenAndMenuBarThenAHelpPageClosedByAKey) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  // Repeats a string rather than a char because a box-drawing character takes three bytes in
  // UTF-8, which std::string(n, c) cannot build. The captureless lambda's own s is unrelated to
  // the session.
  auto line = [](const char* piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  // The frame fills 80 columns: a corner, 19 bars, the 40-character title, 19 bars and a corner.
  EXPECT_EQ(Row(s, 0), "╔" + line("═", 19) + " QZ-9100 Hardware Diagnostic Test  V1.00" + line("═", 19) + "╗");
  EXPECT_EQ(Row(s, 1), "║  Function    Help   " + std::string(57, ' ') + "║");
  EXPECT_EQ(Row(s, 2), "╚" + line("═", 78) + "╝");
  EXPECT_EQ(Row(s, 13), "╓" + line("─", 78) + "╖");
  EXPECT_EQ(Row(s, 15), "║                                  QZ-9100                                     ║");
  EXPECT_EQ(Row(s, 23), "╙" + line("─", 78) + "╜");
  // Black on cyan for the bar, cyan on black for the highlighted title.
  const auto coloured = s.Screen(true);
  // Must be fatal, as the next lines index rows 0 and 1.
  ASSERT_GE(coloured.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test: the colour codes
  // must come straight before the corner character.
  EXPECT_EQ(coloured[0].rfind("\x1b[30m\x1b[46m╔", 0), 0u) << coloured[0];
  EXPECT_NE(coloured[1].find("\x1b[36mFunction"), std::string::npos) << coloured[1];
  // The reference for the end of the test: closing the page and the menu has to bring back this
  // very screen.
  const std::string before = s.StableScreenText();

  // The Help title opens with r, not with h.
  s.SendKeys({"r"});
  ASSERT_TRUE(s.WaitFor(" G. Getting Started "));
  s.SendKeys({"g"});
  // This text belongs to row 21, the lowest page row compared below, so the wait does not end on
  // the page's heading alone.
  ASSERT_TRUE(s.WaitFor("programmer.  If the power is on, you will see the <ON> LED is lit.")) << s.ScreenText();
  EXPECT_NE(Row(s, 0).find(" Getting Started "), std::string::npos);
  EXPECT_EQ(Row(s, 2), "║ 1. Set up  the  QZ-9100 programmer  and  make sure all the connections  are  ║");
  EXPECT_EQ(Row(s, 8), "║ 4. Execute the program by typing  QZCHECK right after C:\\QZ9100>,   You will ║");
  EXPECT_EQ(Row(s, 21), "║ programmer.  If the power is on, you will see the <ON> LED is lit.           ║");
  // Row 24 lies below the title screen's bottom border on row 23. Demanding 80 blanks also catches
  // a missing row, for which Row would return an empty string.
  EXPECT_EQ(Row(s, 24), std::string(80, ' ')) << "the last row stays as it was";
  s.SendKeys({"x"});
  // Waits for the page to go before Escape is sent, so that Escape acts on the drop-down and is
  // not taken as the key that closes the page.
  ASSERT_TRUE(s.WaitForGone("<ON> LED is lit"));
  // Back on the Help drop-down with the page's item selected, over the title screen.
  EXPECT_TRUE(s.WaitFor(" G. Getting Started "));
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForGone(" G. Getting Started "));
  EXPECT_TRUE(s.WaitForScreen(before)) << s.ScreenText();
}

TEST(ScreensEndToEnd, BlackAndWhiteOptionKeepsTheBarBrightWhiteWithAGreyHighlight) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary() + " /bw", {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  const auto coloured = s.Screen(true);
  ASSERT_GE(coloured.size(), 2u);
  // 97 and 40 select bright white on black, and 30 and 47 select black on light grey. The
  // highlighted title is matched with its surrounding blanks, so the highlight must start at the
  // blank before the word.
  EXPECT_EQ(coloured[0].rfind("\x1b[97m\x1b[40m╔", 0), 0u) << coloured[0];
  EXPECT_NE(coloured[1].find("\x1b[30m\x1b[47m Function "), std::string::npos) << coloured[1];
}

TEST(ScreensEndToEnd, SelfTestRunsEveryStepToTheOkBox) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path());
  // A fatal assertion inside a helper returns from the helper alone. This wrapper ends the test
  // too, so no keys are sent to a screen that never opened.
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s));
  EXPECT_NE(s.ScreenText().find(" Voltage Measure "), std::string::npos);
  // Space starts the run here, while StartTheSelfTest uses Enter, so both start keys are covered.
  s.SendKeys({"Space"});
  // The message box comes after the last step, so the limit has to cover the whole run.
  ASSERT_TRUE(s.WaitFor(" Message Box ! ", std::chrono::seconds(30))) << s.ScreenText();
  const std::string screen = s.ScreenText();
  // The expected caption is built from the step table and follows a change of the last step. The
  // caption of step 2 below is spelled out and has to be edited by hand.
  EXPECT_NE(screen.find(kLastStepOk), std::string::npos) << screen;
  EXPECT_NE(screen.find("Step 2: 0.1u CAP pins test.  OK"), std::string::npos) << screen;
  EXPECT_NE(screen.find("████████████ ████      ███"), std::string::npos);
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForGone(" Message Box ! ", std::chrono::seconds(10)));
  EXPECT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
}

// From the title screen: Enter opens Function, Enter runs its first item
// (the self-test), Enter starts it.
void StartTheSelfTest(TmuxSession& s) {
  // On failure this returns before the starting Enter is sent. Callers wrap this function in the
  // same macro, since the return does not end their test.
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s, "Enter", "Enter"));
  s.SendKeys({"Enter"});
}

TEST(ScreensEndToEnd, ABridgedPinShowsBadOnTheFirstStep) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim:short=3:12"}}, dir.path());
  ASSERT_NO_FATAL_FAILURE(StartTheSelfTest(s));
  ASSERT_TRUE(s.WaitFor("Step 1: TTL I/O test ...... BAD P12", std::chrono::seconds(20))) << s.ScreenText();
  // The run stops at the first failing step, so the next caption must not have been printed.
  EXPECT_EQ(s.ScreenText().find("Step 2:"), std::string::npos);
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitForGone("BAD P12"));
}

// A stuck-high pin 20 fails step 1 at pin 1; the window beside the list names pin 20, as --self-test does.
TEST(ScreensEndToEnd, AFailureShowsTheSuspectPinBesideTheStepList) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim:stuck-high=20"}}, dir.path());
  ASSERT_NO_FATAL_FAILURE(StartTheSelfTest(s));
  // Waits for the suspect pin rather than for the step's BAD text, then checks the other texts in
  // one capture, so they must all be on the screen together.
  ASSERT_TRUE(s.WaitFor(" Suspect pin 20", std::chrono::seconds(20))) << s.ScreenText();
  const std::string screen = s.ScreenText();
  EXPECT_NE(screen.find("Step 1: TTL I/O test ...... BAD P1"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" What the step read "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Expected 0x00, read 0x08"), std::string::npos) << screen;
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitForGone(" Suspect pin 20"));
  EXPECT_TRUE(s.WaitForGone("BAD P1"));
}

TEST(ScreensEndToEnd, APortChosenInTheDialogIsRememberedThroughQuit) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  {
    TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim:at=378"}}, dir.path());
    // The simulated box sits at 378 while the program starts at 278, which brings up the error
    // prompt. The second session below relies on this prompt being absent.
    ASSERT_TRUE(s.WaitFor("or press <CR> to continue ...")) << "nothing answers on 278";
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
    s.SendKeys({"f"});
    ASSERT_TRUE(s.WaitFor(" C. Change I/O base address "));
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitFor("Current I/O base address : 278"));
    EXPECT_NE(s.ScreenText().find("Programmer does not exist"), std::string::npos);
    s.SendKeys({"1"});
    ASSERT_TRUE(s.WaitFor("Current I/O base address : 378"));
    EXPECT_NE(s.ScreenText().find("■■■  Programmer          existed  ■■■"), std::string::npos);
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitFor(" Q. Quit "));
    s.SendKeys({"q"});
    ASSERT_TRUE(s.WaitFor("Do yo really want to quit (Y/N) ?"));
    s.SendKeys({"y"});
    // The exit is awaited before the setting file is read, so the save has finished by then.
    ASSERT_EQ(s.WaitExit(), 0);
  }
  EXPECT_EQ(dir.Read("QZCHECK.dat"), "1\r\n");
  EXPECT_FALSE(dir.Exists("access.dat"));
  // Runs in the same directory with the same box at 378. Without the saved choice it would stop at
  // the prompt seen in the first session; reaching the title directly shows that the file was
  // read.
  TmuxSession again(QzcheckBinary(), {{"QZCHECK_PORT", "sim:at=378"}}, dir.path());
  ASSERT_TRUE(again.WaitFor("Programmer hardware diagnostic test")) << again.ScreenText();
  EXPECT_EQ(again.ScreenText().find("Error Identification"), std::string::npos);
}

TEST(ScreensEndToEnd, AQuitWhoseSaveFailsSaysSoBelowTheRestoredScreenAndExitsWithOne) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  // The leading zeros make a rewrite visible: a file left alone would still read 0002, while a
  // saved one holds 2 on two lines.
  dir.Write("access.dat", "0002\r\n");
  // A directory where QZCHECK.dat would be saved, which fails even for root.
  ASSERT_TRUE(std::filesystem::create_directory(dir.path() + "/QZCHECK.dat"));
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  ASSERT_NO_FATAL_FAILURE(QuitWithYes(s));
  ASSERT_EQ(s.WaitExit(), 1);
  // The message is looked for after the program has ended, so it has to be on the terminal that is
  // left behind, not on the full screen.
  ASSERT_TRUE(s.WaitFor("qzcheck: QZCHECK.dat not saved: Is a directory")) << s.ScreenText();
  EXPECT_EQ(s.ScreenText().find("Do yo really"), std::string::npos) << "the line stands on the restored screen";
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/QZCHECK.dat"));
  EXPECT_EQ(dir.Read("access.dat"), "2\r\n2\r\n") << "the other file is saved all the same";
}

TEST(ScreensEndToEnd, SettingFilesThatAreNoRegularFilesNeitherHangNorGetWritten) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero gives neither a
  // line end nor an end of file. A plain read of either one at start could hang, and the title
  // wait below would time out.
  ASSERT_EQ(mkfifo((dir.path() + "/QZCHECK.dat").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/access.dat").c_str()), 0);
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  ASSERT_NO_FATAL_FAILURE(QuitWithYes(s));
  // One failed save is enough for status 1, although the other file is written.
  ASSERT_EQ(s.WaitExit(), 1);
  ASSERT_TRUE(s.WaitFor("qzcheck: access.dat not saved: a symbolic link, not followed")) << s.ScreenText();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/access.dat"));
  // symlink_status does not follow links, so a link to a regular file would fail this check.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.path() + "/QZCHECK.dat")))
      << "the FIFO is replaced by the saved file";
  EXPECT_EQ(dir.Read("QZCHECK.dat"), "2\r\n");
}

TEST(ScreensEndToEnd, SigtermDuringAStepResetsTheBoxThenIdlesThePort) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}, {"QZCHECK_TRACE", "t"}}, dir.path());
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Step 5: VHH pins test", std::chrono::seconds(20))) << s.ScreenText();
  s.Signal(SIGTERM);
  // 143 on Linux, where SIGTERM is 15.
  ASSERT_EQ(s.WaitExit(), 128 + SIGTERM);
  const auto ops = RegisterOps(ReadLines(dir.path() + "/t"), 0x278);
  // Fatal because back() on an empty vector is undefined.
  ASSERT_GE(ops.size(), 30u);
  EXPECT_EQ(ops.back(), "ctrl E4");
  // The last reset runs to its end before the port is idled.
  auto last = std::find(ops.rbegin(), ops.rend(), "W E5 00");
  // Without a match, base() would be begin() and the step back below would leave the vector.
  ASSERT_NE(last, ops.rend());
  // base() of a reverse iterator points one past the element found, so one is subtracted. A match
  // at index 70 has base() at 71, and the tail then starts at 70 with W E5 00 as tail[0].
  std::vector<std::string> tail(last.base() - 1, ops.end());
  ASSERT_GE(tail.size(), 28u);
  EXPECT_EQ(tail[1], "W E6 00");
  // The tail ends with the wait and then ctrl E4, so the second entry from the end shows that the
  // reset's closing wait came before the port was idled.
  EXPECT_EQ(tail[tail.size() - 2], "delay 50");
  EXPECT_NE(std::find(tail.begin(), tail.end(), "W F4 00"), tail.end()) << "VHH switches cleared";
  EXPECT_TRUE(s.WaitForGone("Textool self-test")) << "terminal restored";
}

TEST(ScreensEndToEnd, ATooSmallTerminalShowsANoticeAndLosesNothing) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  const std::string before = s.StableScreenText();
  s.Resize(60, 20);
  ASSERT_TRUE(s.WaitFor("80 x 24")) << s.ScreenText();
  // If this key were queued instead of dropped, the Function menu would open after the resize and
  // the comparison with the earlier screen would fail.
  s.SendKeys({"f"});  // dropped: the operator cannot see what it would open
  s.Resize(70, 20);
  ASSERT_TRUE(s.WaitFor("now 70x20")) << s.ScreenText();
  s.Resize(80, 25);
  EXPECT_TRUE(s.WaitForScreen(before)) << s.ScreenText();
  // The same key has to work again now, which shows that input was ignored just while the notice
  // stood.
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitFor(" T. Textool self-test")) << s.ScreenText();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForGone(" T. Textool self-test"));
  EXPECT_TRUE(s.WaitForScreen(before)) << s.ScreenText();
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST(ShellEndToEnd, ARealInterpreterRunsOnTheNormalScreenAndExitReturnsToTheMenu) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}, {"COMSPEC", "/bin/sh"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitFor(" D. DOS shell "));
  // Captured with the drop-down open, because leaving the shell returns to the menu and not to the
  // bare title screen.
  const std::string menu = s.StableScreenText();
  s.SendKeys({"d"});
  ASSERT_TRUE(s.WaitFor("Type EXIT to return to diagnostic program !")) << s.ScreenText();
  // With -l tmux sends the text literally and does not look for key names in it. Enter has to be a
  // key, so it goes in a call of its own.
  s.SendKeys({"-l", "echo prompt=$PROMPT"});
  s.SendKeys({"Enter"});
  // The echoed command line reads prompt=$PROMPT, which does not contain this text, so the wait
  // can be met only by the interpreter's output.
  ASSERT_TRUE(s.WaitFor("prompt=$P$G$G")) << s.ScreenText();
  s.SendKeys({"-l", "exit"});
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor(" D. DOS shell ")) << s.ScreenText();
  EXPECT_TRUE(s.WaitForScreen(menu)) << "the same menu, on item D\n" << s.ScreenText();
}

TEST(ShellEndToEnd, AMissingInterpreterIsReportedAndAKeyReturns) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}, {"COMSPEC", "/no/such/command.com"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitFor(" D. DOS shell "));
  s.SendKeys({"d"});
  ASSERT_TRUE(s.WaitFor(" /no/such/command.com can not be found")) << s.ScreenText();
  EXPECT_TRUE(s.WaitFor(" Press any key to return..."));
  s.SendKeys({"x"});
  // The key has to lead back to the open drop-down, with the title screen still behind it.
  EXPECT_TRUE(s.WaitFor(" D. DOS shell "));
  EXPECT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST(LoopEndToEnd, TheLoopCountsPassesUntilAKey) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitFor(" L. Textool self-test loop "));
  s.SendKeys({"l"});
  // No key has been sent since l, so a result for step 1 proves that the loop started by itself.
  ASSERT_TRUE(s.WaitFor("Step 1: TTL I/O test ......  OK")) << "no start key is awaited";
  // The counter reaches 1 after a full pass, hence the longer limit. Space is sent after that, so
  // the key meets a loop that has already gone round once.
  ASSERT_TRUE(s.WaitFor("Counter: 1", std::chrono::seconds(40))) << s.ScreenText();
  s.SendKeys({"Space"});
  ASSERT_TRUE(s.WaitForGone(" Textool self-test ", std::chrono::seconds(20))) << s.ScreenText();
  EXPECT_TRUE(s.WaitFor(" L. Textool self-test loop "));
  EXPECT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
}

}  // namespace
}  // namespace qz::test
