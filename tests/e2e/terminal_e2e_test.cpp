// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary in the terminals people use: 80 x 24, keys behind the size
// notice, locales without UTF-8, terminals that cannot place the cursor, and
// the bell for a user who cannot open the speaker. Where the bytes the program
// sends matter, it runs under script(1), which records them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/host/pc_speaker.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/register_ops.h"

namespace qz::test {
namespace {

// Gives an empty string when the screen has fewer rows than asked for, so a missing row fails the
// comparison with its expected text instead of reading past the end. Rows count from 0: a screen
// of 24 rows ends at row 23.
std::string Row(TmuxSession& s, size_t r) {
  auto rows = s.Screen();
  return r < rows.size() ? rows[r] : std::string();
}

// Takes the piece as a string because a box-drawing glyph is three bytes in UTF-8, which the
// repeating constructor of std::string cannot take as one char.
std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// `command` under script(1): everything it sends to its terminal goes to `log`
// as well, the exit status passes through.
std::string Recorded(const std::string& command, const std::string& log) {
  // The command stands between single quotes, so it must not hold one itself. -e hands on the
  // program's exit status, -f writes the log out after each output, and -q keeps the start and
  // done messages off the terminal. A relative log name lands in the directory the session runs
  // in.
  return "script -q -f -e -c '" + command + "' " + log;
}

// What the program sent, without the lines script(1) adds around it.
std::string ProgramBytes(const std::string& log) {
  // Binary mode keeps the bytes as they were sent, which the tests for seven-bit output and bells
  // count on.
  std::ifstream in(log, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t start = all.find('\n');
  const size_t done = all.rfind("\nScript done");
  if (start == std::string::npos) return "";
  // Takes what lies between the newline ending the header line and the newline before the trailer:
  // with these at 20 and 24, substr(21, 3) gives the three bytes sent. Without a trailer, the rest
  // of the log is taken.
  return all.substr(start + 1, done == std::string::npos || done < start ? std::string::npos : done - start - 1);
}

// Single-line box drawing as the DEC line-drawing characters that stand for
// it, whichever way the terminal keeps them.
std::string AsDecLetters(std::string row) {
  // Only single lines are listed; double ones stay as they are. Each glyph shrinks from three
  // bytes to one letter, so afterwards a byte offset in the row is also its column, as the substr
  // calls on converted rows need. A letter such as the x in Textool cannot be told from a frame
  // piece in the result.
  const std::pair<const char*, char> lines[] = {{"┌", 'l'}, {"─", 'q'}, {"┐", 'k'}, {"│", 'x'}, {"└", 'm'}, {"┘", 'j'},
                                                {"├", 't'}, {"┤", 'u'}, {"┬", 'w'}, {"┴", 'v'}, {"┼", 'n'}};
  for (const auto& [glyph, letter] : lines) {
    for (size_t at = row.find(glyph); at != std::string::npos; at = row.find(glyph, at + 1)) {
      // One letter takes the place of the whole glyph, so the search can go on at the very next
      // byte.
      row.replace(at, std::string(glyph).size(), 1, letter);
    }
  }
  return row;
}

// Function, Quit, Yes: the program ends with status 0.
void Quit(TmuxSession& s) {
  // A fatal failure leaves only this function, not the test that called it. The wait for the exit
  // also matters to callers that read the log of script(1) next: it is complete only then.
  ASSERT_NO_FATAL_FAILURE(QuitWithYes(s));
  ASSERT_EQ(s.WaitExit(), 0);
}

TEST(TerminalEndToEnd, EightyByTwentyFourRunsFullScreenAndRowTwentyFourShowsWhenTaller) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path(), 80, 24);
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  EXPECT_EQ(s.ScreenText().find("80 x 24"), std::string::npos) << "no size notice";
  // The 40 columns of the title and 19 on each side, with two corners, make the full 80.
  EXPECT_EQ(Row(s, 0), "╔" + Repeat("═", 19) + " QZ-9100 Hardware Diagnostic Test  V1.00" + Repeat("═", 19) + "╗");
  EXPECT_EQ(Row(s, 13), "╓" + Repeat("─", 78) + "╖");
  EXPECT_EQ(Row(s, 23), "╙" + Repeat("─", 78) + "╜");
  EXPECT_EQ(s.Screen().size(), 24u);

  // The port dialog fills all 25 rows: its bottom frame waits in row 24.
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitFor(" C. Change I/O base address "));
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitFor("Press <ESC> or <CR> key to go to main menu.")) << s.ScreenText();
  EXPECT_EQ(Row(s, 23), "│Press <ESC> or <CR> key to go to main menu." + std::string(35, ' ') + "│");
  s.Resize(80, 25);
  // Waits for the frame itself, since the redraw after a resize comes some time after the call.
  ASSERT_TRUE(s.WaitFor("╘" + Repeat("═", 78) + "╛")) << s.ScreenText();
  EXPECT_EQ(Row(s, 24), "╘" + Repeat("═", 78) + "╛");
  EXPECT_EQ(Row(s, 23), "│Press <ESC> or <CR> key to go to main menu." + std::string(35, ' ') + "│");
  s.SendKeys({"Escape"});
  EXPECT_TRUE(s.WaitForGone("Press <ESC> or <CR>"));
}

TEST(TerminalEndToEnd, KeysTypedAtTheSizeNoticeStartNothing) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}, {"QZCHECK_TRACE", "t"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  const std::string before = s.StableScreenText();
  // One row short of the 24 needed, with the width still enough: the height alone must bring up
  // the notice.
  s.Resize(80, 23);
  ASSERT_TRUE(s.WaitFor("QZCHECK needs a terminal of at least 80 x 24")) << s.ScreenText();
  // F, L: the self-test loop at the screen; Enter would choose from a menu.
  s.SendKeys({"f"});
  s.SendKeys({"l"});
  s.SendKeys({"Enter"});
  // Another notice for another size: the keys sent before it have arrived.
  s.Resize(70, 20);
  ASSERT_TRUE(s.WaitFor("now 70x20")) << s.ScreenText();
  s.Resize(80, 25);
  EXPECT_TRUE(s.WaitForScreen(before)) << "nothing opened, nothing runs\n" << s.ScreenText();
  // The same key that did nothing behind the notice must open the menu now; otherwise the
  // unchanged screen above could simply mean that no key is heard at all.
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitFor(" L. Textool self-test loop ")) << "keys count again at the screen";
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForGone(" L. Textool self-test loop "));
  s.Signal(SIGTERM);
  ASSERT_EQ(s.WaitExit(), 128 + SIGTERM);

  // Read only after the exit, so that the counts cover the whole run, the reset on the signal
  // included.
  const auto trace = ReadLines(dir.path() + "/t");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "delay 200"), 0) << "no self-test step was prepared";
  const auto ops = RegisterOps(trace, 0x278);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "W E5 00"), 2) << "the resets of the start and of the signal only";
}

// The notice of a small terminal is wrapped inside it, whole, with the size.
TEST(TerminalEndToEnd, TheSizeNoticeFitsASmallTerminal) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  s.Resize(40, 12);
  ASSERT_TRUE(s.WaitFor("now 40x12")) << s.ScreenText();
  // The first row breaks after 39 characters: the next word, "x", would need columns 40 and 41 of
  // a terminal with 40.
  EXPECT_EQ(Row(s, 0).substr(0, 39), "QZCHECK needs a terminal of at least 80");
  // The expected text is 18 bytes, three of them the dash. Comparing up to 22 also fails if
  // anything follows the size.
  EXPECT_EQ(Row(s, 1).substr(0, 22), "x 24 \xE2\x80\x94 now 40x12");
  s.Signal(SIGTERM);
  ASSERT_EQ(s.WaitExit(), 128 + SIGTERM);
}

struct LocaleCase {
  const char* name;
  std::map<std::string, std::string> env;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of LocaleCase.
// It prints the case's name in place of the raw bytes of the struct.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class WithoutUtf8EndToEnd : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(WithoutUtf8EndToEnd, EveryByteIsSevenBitAndFramesAreLinesInTheirColumns) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  auto env = GetParam().env;
  env["QZCHECK_PORT"] = "sim";
  // One run serves both checks: tmux shows what the terminal makes of the output, and the log
  // keeps the bytes that produced it.
  TmuxSession s(Recorded(QzcheckBinary(), "log"), env, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  // The frame that is double in UTF-8 is expected here as a single line, in the same columns.
  EXPECT_EQ(AsDecLetters(Row(s, 0)),
            "l" + std::string(19, 'q') + " QZ-9100 Hardware Diagnostic Test  V1.00" + std::string(19, 'q') + "k");
  EXPECT_EQ(AsDecLetters(Row(s, 1)), "x  Function    Help   " + std::string(57, ' ') + "x");
  EXPECT_EQ(AsDecLetters(Row(s, 15)),
            "x                                  QZ-9100                                     x");
  EXPECT_EQ(AsDecLetters(Row(s, 23)), "m" + std::string(78, 'q') + "j");
  Quit(s);

  const std::string sent = ProgramBytes(dir.path() + "/log");
  // A floor on the size, so that the loop below cannot pass merely because the log is nearly
  // empty.
  ASSERT_GT(sent.size(), 2000u);
  EXPECT_NE(sent.find("\x1b(0"), std::string::npos) << "frames in the line-drawing set";
  // A terminal left in the line-drawing set would show the lower-case letters of whatever is
  // printed next as frame pieces.
  EXPECT_EQ(sent.rfind("\x1b(B") > sent.rfind("\x1b(0"), true) << "the ASCII set is back at the end";
  for (size_t i = 0; i < sent.size(); ++i) {
    // Without the cast, a byte from 0x80 up would be negative where char is signed, and would
    // pass.
    ASSERT_LT(static_cast<unsigned char>(sent[i]), 0x80) << "byte " << i << " of " << sent.size();
  }
}

// In the last two cases LANG names UTF-8 but a stronger variable does not: LC_ALL overrides all
// the others, and LC_CTYPE overrides LANG for characters. A program that looked at LANG alone
// would fail them.
INSTANTIATE_TEST_SUITE_P(Locales, WithoutUtf8EndToEnd,
                         ::testing::Values(LocaleCase{"LangC", {{"LANG", "C"}}},
                                           LocaleCase{"LangPosix", {{"LANG", "POSIX"}}},
                                           LocaleCase{"NoLocale", {{"LANG", ""}}},
                                           LocaleCase{"Latin1", {{"LC_ALL", "en_US.ISO-8859-1"}, {"LANG", "C.UTF-8"}}},
                                           LocaleCase{"CtypeC", {{"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}}}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

TEST(TerminalEndToEnd, WithoutUtf8TheSelfTestReadsInAscii) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(Recorded(QzcheckBinary(), "log"), {{"QZCHECK_PORT", "sim"}, {"LANG", "C"}}, dir.path());
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s));
  EXPECT_EQ(AsDecLetters(Row(s, 6)),
            "x                                   x  x   Point 1: JP1 - GND   8V + 0.1V      x");
  s.SendKeys({"Space"});
  ASSERT_TRUE(s.WaitFor(" Message Box ! ", std::chrono::seconds(30))) << s.ScreenText();
  const std::string top = AsDecLetters(Row(s, 1));
  // The left panel takes columns 0 to 36 (1 + 8 + 19 + 8 + 1), two blanks follow, and the message
  // box begins at column 39.
  EXPECT_EQ(top.substr(0, 40), "l" + std::string(8, 'q') + " Textool self-test " + std::string(8, 'q') + "k  l");
  EXPECT_NE(top.find(" Message Box ! "), std::string::npos) << top;
  // Columns 78 and 79: the right edge of the box, then a blank. A second frame piece left over
  // from the panel beneath would show here.
  EXPECT_EQ(top.substr(78), "k ") << "one right frame";
  EXPECT_EQ(AsDecLetters(Row(s, 3)),
            "xStep 3: GND pins test......  OK    x  x      ############ ####      ###      x ");
  EXPECT_EQ(AsDecLetters(Row(s, 11)), "m" + std::string(35, 'q') + "j  m" + std::string(38, 'q') + "j ");
  s.SendKeys({"Enter"});
  // The box must be gone before Quit sends its keys, or the box could take them.
  ASSERT_TRUE(s.WaitForGone(" Message Box ! ", std::chrono::seconds(10)));
  Quit(s);
  const std::string sent = ProgramBytes(dir.path() + "/log");
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(sent[i]), 0x80) << "byte " << i << " of " << sent.size();
  }
}

struct RefusedCase {
  const char* name;
  std::string env;  // env(1) arguments before the program
  // Text that the error line must contain: the TERM setting, or the words for a missing one.
  std::string termName;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class CannotPlaceTheCursorEndToEnd : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CannotPlaceTheCursorEndToEnd, TheFullScreenIsRefusedWithOneLineAndStatusTwo) {
  TempDir dir;
  std::string env = GetParam().env;
  if (env.find("qz-nocup") != std::string::npos) {
    // A terminal type of its own whose entry lacks cursor addressing: the dumb one's.
    std::string dumb;
    // The loop does not stop at a find, so the last directory that has the entry wins.
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
      if (std::filesystem::exists(std::string(d) + "/d/dumb")) dumb = std::string(d) + "/d/dumb";
    }
    if (dumb.empty()) GTEST_SKIP() << "no terminfo entry for dumb";
    // Terminfo files an entry under the first letter of its name, hence the directory q for
    // qz-nocup.
    std::filesystem::create_directories(dir.path() + "/ti/q");
    std::filesystem::copy_file(dumb, dir.path() + "/ti/q/qz-nocup");
    env += " TERMINFO=" + dir.path() + "/ti";
  }
  // script(1) supplies the pseudo-terminal, so no tmux is needed. The inner redirection splits
  // stderr off into err while stdout stays on that terminal and is logged; the outer one only
  // discards script's own copy.
  const std::string cmd = "cd " + dir.path() + " && script -q -e -c 'env " + env + " QZCHECK_PORT=sim " +
                          QzcheckBinary() + " 2>err' log </dev/null >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  const auto err = ReadLines(dir.path() + "/err");
  ASSERT_EQ(err.size(), 1u) << "one line on stderr";
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(err[0].rfind("qzcheck: ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find("qzcheck --self-test"), std::string::npos) << err[0];
  EXPECT_NE(err[0].find(GetParam().termName), std::string::npos) << err[0];
  EXPECT_EQ(ProgramBytes(dir.path() + "/log").find('\x1b'), std::string::npos) << "the screen is not touched";
}

INSTANTIATE_TEST_SUITE_P(Terminals, CannotPlaceTheCursorEndToEnd,
                         ::testing::Values(RefusedCase{"Dumb", "TERM=dumb", "TERM=dumb"},
                                           RefusedCase{"Unset", "-u TERM", "TERM is not set"},
                                           RefusedCase{"Empty", "TERM=", "TERM is not set"},
                                           RefusedCase{"EntryWithoutCup", "TERM=qz-nocup", "TERM=qz-nocup"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

struct BellCase {
  const char* name;
  bool asNobody;
};

void PrintTo(const BellCase& c, std::ostream* os) { *os << c.name; }

class ToneWithoutSpeakerEndToEnd : public ::testing::TestWithParam<BellCase> {};

// A passing self-test sounds four tones: one after the last step, three in the OK box.
TEST_P(ToneWithoutSpeakerEndToEnd, EachToneRingsOneBellOnlyWhenNoSpeakerOpens) {
  QZ_REQUIRE_TMUX();
  // Only root may switch to another user, so for anyone else this case is skipped, not failed.
  if (GetParam().asNobody && geteuid() != 0) GTEST_SKIP() << "setpriv needs root";
  TempDir dir;
  // Everything the program needs must be reachable for nobody: a copy of the
  // binary in a directory open to all.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  std::filesystem::copy_file(QzcheckBinary(), dir.path() + "/qzcheck");
  ASSERT_EQ(chmod((dir.path() + "/qzcheck").c_str(), 0755), 0);
  const std::string program = dir.path() + "/qzcheck";
  // Clearing the supplementary groups matters as much as the user: a group kept from root might
  // still open a sound device. Only the program runs as nobody; script(1) around it keeps the
  // invoking user and can write the log.
  const std::string command =
      GetParam().asNobody ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " + program : program;
  TmuxSession s(Recorded(command, "log"), {{"QZCHECK_PORT", "sim"}}, dir.path());
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s));
  s.SendKeys({"Space"});
  ASSERT_TRUE(s.WaitFor(" Message Box ! ", std::chrono::seconds(30))) << s.ScreenText();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForGone(" Message Box ! ", std::chrono::seconds(10)));
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
  Quit(s);

  // Nobody cannot open /dev/tty0 or the pcspkr device; root may, as this
  // test's own process finds out.
  const bool speaker = !GetParam().asNobody && PcSpeaker().kind() != PcSpeaker::Kind::Silent;
  const std::string sent = ProgramBytes(dir.path() + "/log");
  // A speaker that opens must leave no bell at all, and without one each of the four tones must
  // send exactly one, so both a missing and a doubled bell fail.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), speaker ? 0 : 4) << (speaker ? "speaker" : "no speaker");
}

INSTANTIATE_TEST_SUITE_P(Users, ToneWithoutSpeakerEndToEnd,
                         ::testing::Values(BellCase{"Nobody", true}, BellCase{"InvokingUser", false}),
                         [](const ::testing::TestParamInfo<BellCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::test
