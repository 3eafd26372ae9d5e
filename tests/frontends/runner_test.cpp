// SPDX-License-Identifier: GPL-2.0-or-later
// The single self-test at screen level, against the simulated box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/screen_runs.h"
#include "platform/ports/trace_format.h"
#include "platform/terminal/keyboard.h"
#include "selftest/selftest.h"
#include "selftest/sequence.h"
#include "tests/frontends/screen_fixture.h"
#include "tests/support/param_names.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::SelfTestScreen;
using S = SelfTestScreen;

// The caption of step s (1 to kSelfTestSteps).
std::string Caption(int s) { return SelfTestSequence[s - 1].caption; }

// Thirty-three blanks, the width of each string in kFigure: the runs of blanks and blocks in a row
// have to add up to it. The second row, for example, is 6 + 12 + 1 + 4 + 6 + 3 + 1 = 33.
const std::string B(33, ' ');
// The byte 0xDB is the full block of code page 437, the PC's character set, so these strings are
// compared with raw screen bytes and are not UTF-8.
std::string Blocks(int n) { return std::string(static_cast<size_t>(n), '\xDB'); }
const std::string kFigure[8] = {
    B,
    "      " + Blocks(12) + " " + Blocks(4) + "      " + Blocks(3) + " ",
    "      " + Blocks(4) + "    " + Blocks(4) + " " + Blocks(4) + "    " + Blocks(3) + "   ",
    "      " + Blocks(4) + "    " + Blocks(4) + " " + Blocks(4) + "  " + Blocks(3) + "     ",
    "      " + Blocks(4) + "    " + Blocks(4) + " " + Blocks(7) + "       ",
    "      " + Blocks(4) + "    " + Blocks(4) + " " + Blocks(4) + "  " + Blocks(3) + "     ",
    "      " + Blocks(4) + "    " + Blocks(4) + " " + Blocks(4) + "    " + Blocks(3) + "   ",
    "      " + Blocks(12) + " " + Blocks(4) + "      " + Blocks(3) + " ",
};

// A picture of the screen each time the command waits for a key.
class PicturesAtKeyReads {
 public:
  // The hook copies the whole screen into pictures. It holds this object's address and a reference
  // to the screen, so both must stay in place while the command runs.
  PicturesAtKeyReads(test::ScriptedKeyboard& keys, const VideoMemory& video) : keys_(keys) {
    keys_.beforeWait = [this, &video] { pictures.push_back(video); };
  }
  // Unhooks before pictures goes away. Declare the object after the SelfTestScreen it watches: it
  // is then destroyed first, while the keyboard it writes to still exists.
  ~PicturesAtKeyReads() { keys_.beforeWait = nullptr; }
  PicturesAtKeyReads(const PicturesAtKeyReads&) = delete;
  PicturesAtKeyReads& operator=(const PicturesAtKeyReads&) = delete;
  std::vector<VideoMemory> pictures;

 private:
  test::ScriptedKeyboard& keys_;
};

// Whether the cells of a rectangle are those of the screen before the command.
bool AsBefore(const VideoMemory& now, const VideoMemory& before, int left, int top, int right, int bottom) {
  // Both corners are part of the rectangle: 39, 1 to 79, 11 covers 41 columns by 11 rows. Whole
  // cells are compared, not just their character byte, so a wrong colour counts as a difference
  // too.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (now.At(c, r) != before.At(c, r)) return false;
    }
  }
  return true;
}

// The title's first column on a window's top frame row, or -1.
int TitleColumn(const VideoMemory& v, int row, const std::string& title) {
  // The blanks around a title belong to the text searched for, so the column is that of the
  // leading blank. Two windows can share the row; callers check the column's range to tell whose
  // frame the title is on, and -1 falls outside it.
  const size_t at = v.RowText(row).find(title);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// The ASSERT lines return from this helper only, so a test that calls it goes on after such a
// failure.
void ExpectPromptScreen(const VideoMemory& p) {
  EXPECT_EQ(S::TestRow(p, 0), test::Padded("", 35));
  EXPECT_EQ(S::TestRow(p, 1), test::Padded(" Press ESC key to cancel or press", 35));
  EXPECT_EQ(S::TestRow(p, 2), test::Padded(" any key to start test.", 35));
  EXPECT_EQ(S::TestRow(p, 3), test::Padded("", 35));
  const std::string voltage[9] = {
      "",
      "     Use multimeter with accuracy",
      "     +/- 0.1%+1 and 4.5 figures.",
      "",
      "   Point 1: JP1 - GND   8V \xF1 0.1V",
      "   Point 2: JP2 - GND  12V \xF1 0.1V",
      "   Point 3: JP3 - GND  21V \xF1 0.1V",
      "",
      " Complete checking by pressing any key.",
  };
  for (int r = 0; r < 9; ++r) EXPECT_EQ(S::VoltageRow(p, r), test::Padded(voltage[r], 39)) << "voltage row " << r;
  // Both windows shown side by side, double frames, blue on cyan, titles yellow on red.
  EXPECT_EQ(p.At(0, 1) & 0xFF, 0xC9);
  // The corners fix the geometry: the left window spans columns 0 to 36 with 35 inside, the right
  // one 39 to 79 with 39 inside, and both use rows 1 to 11, which leaves nine interior rows.
  EXPECT_EQ(p.At(36, 11) & 0xFF, 0xBC);
  EXPECT_EQ(p.At(39, 1) & 0xFF, 0xC9);
  EXPECT_EQ(p.At(79, 11) & 0xFF, 0xBC);
  EXPECT_EQ(S::Attr(p, 0, 1), 0x31);
  EXPECT_EQ(S::Attr(p, 5, 5), 0x31);
  EXPECT_EQ(S::Attr(p, 60, 5), 0x31);
  const int title = TitleColumn(p, 1, " Textool self-test ");
  ASSERT_GE(title, 1);
  ASSERT_LE(title, 36);
  EXPECT_EQ(S::Attr(p, title, 1), 0x4E);
  const int voltageTitle = TitleColumn(p, 1, " Voltage Measure ");
  ASSERT_GT(voltageTitle, 39);
  EXPECT_EQ(S::Attr(p, voltageTitle, 1), 0x4E);
  // The page for the run (the program's caution notice) is in MainWindow meanwhile.
  EXPECT_EQ(p.RowText(15).find("while testing"), 1u);
}

TEST(RunSelfTestScreen, AHealthyRunShowsTenOkLinesTurnsMagentaAndShowsTheOkBox) {
  SelfTestScreen t;
  PicturesAtKeyReads keys(t.fx.keys, t.fx.video);
  t.fx.keys.PushChar('\r');
  // Both pictures are asked for before the run, because RunWatch tests its conditions at events
  // while the command executes. The first wait of 200 comes before the first caption; the tone for
  // 4000 sounds with the OK box already open. S::Divisor(4000) is 11932801 / 4000 = 2983.
  const size_t firstStep = t.watch.ShootWhen(t.watch.Nth("delay 200", 1));
  const size_t okBox = t.watch.ShootWhen(t.watch.Nth(TraceToneLine(S::Divisor(4000)), 1));
  RunSelfTest(t.fx.menu);

  ASSERT_FALSE(keys.pictures.empty());
  ExpectPromptScreen(keys.pictures[0]);
  // The start key closes the Voltage Measure window, whose last line asks for it.
  ASSERT_TRUE(t.watch.Shot(firstStep));
  EXPECT_TRUE(AsBefore(t.watch.ShotAt(firstStep), t.before, 39, 1, 79, 11)) << "its place is clear";
  EXPECT_EQ(S::Attr(t.watch.ShotAt(firstStep), 0, 1), 0x31) << "the self-test window stays";

  ASSERT_TRUE(t.watch.Shot(okBox));
  const VideoMemory& ok = t.watch.ShotAt(okBox);
  // The last nine steps in the window's nine rows; the last " OK" has no line feed.
  for (int r = 0; r < 9; ++r) {
    // With ten steps, row 0 shows step 10 - 8 + 0 = 2 and row 8 shows step 10; step 1 has scrolled
    // out of the window.
    EXPECT_EQ(S::TestRow(ok, r), test::Padded(Caption(kSelfTestSteps - 8 + r) + " OK", 35)) << "row " << r;
  }
  EXPECT_EQ(S::Attr(ok, 0, 1), 0x51);
  EXPECT_EQ(S::Attr(ok, 10, 1), 0x51) << "the title turns with the window";
  EXPECT_EQ(S::Attr(ok, 3, 6), 0x51);
  for (int r = 0; r < 8; ++r)
    EXPECT_EQ(S::Text(ok, 40, 2 + r, 38), test::Padded(kFigure[r], 38)) << "figure line " << r;
  EXPECT_EQ(S::Text(ok, 40, 10, 38), test::Padded("", 38));
  EXPECT_GT(TitleColumn(ok, 1, " Message Box ! "), 39);
  EXPECT_EQ(ok.At(78, 1) & 0xFF, 0xBB);
  EXPECT_EQ(ok.At(78, 6) & 0xFF, 0xBA);
  EXPECT_EQ(ok.At(78, 11) & 0xFF, 0xBC);
  // The OK box ends at column 78, one short of the Voltage Measure window that stood in the same
  // place, so column 79 must hold the cells from before the command.
  EXPECT_TRUE(AsBefore(ok, t.before, 79, 1, 79, 11)) << "no second right frame beside the OK box";
  EXPECT_EQ(S::Attr(ok, 50, 5), 0x31);

  EXPECT_EQ(t.Tones(),
            (std::vector<uint16_t>{S::Divisor(1000), S::Divisor(4000), S::Divisor(8000), S::Divisor(10000)}));
  EXPECT_EQ(t.Count("delay long"), 200) << "no key: the OK box stays its ten cycles";
  EXPECT_EQ(t.Count("delay 200"), kSelfTestSteps + 1 + 4 + 1)
      << "before each caption, after success, and cap step waits";
  // The resets of the steps themselves (the capacitor step's two), before step 10, after success, at the close.
  EXPECT_EQ(t.Resets(), kSelfTestSteps + 1 + 1 + 1 + 1);
  EXPECT_TRUE(t.ScreenIsAsBefore()) << "windows closed and the title screen drawn again";
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
  EXPECT_TRUE(t.box->get().SafetyViolations().empty());
}

TEST(RunSelfTestScreen, AKeyTypedWhileTheStepsRunClosesTheOkBoxAfterOneCycle) {
  SelfTestScreen t;
  t.fx.keys.PushChar('\r');
  // Queued behind the start key, it stays unread while the steps run and is there when the OK box
  // looks for a key.
  t.fx.keys.PushChar('x');
  RunSelfTest(t.fx.menu);
  // A full stay is 200 long waits in ten cycles, so one cycle is 20.
  EXPECT_EQ(t.Count("delay long"), 20);
  EXPECT_EQ(t.fx.keys.Pending(), 0u);
}

// A function key arrives as a zero byte followed by its scan code. Were the second byte left
// behind, the OK box would take it for a key and close after 20 long waits instead of 200.
TEST(RunSelfTestScreen, AFunctionKeyStartsTheTestAndLeavesNoSecondByte) {
  SelfTestScreen t;
  t.fx.keys.PushScan(scan::F1);
  RunSelfTest(t.fx.menu);
  EXPECT_EQ(t.Tones().size(), 4u) << "the run passed to the OK box";
  EXPECT_EQ(t.Count("delay long"), 200) << "the scan code was not taken for a key in the OK box";
  EXPECT_FALSE(t.fx.ui.KeyWaiting());
}

TEST(RunSelfTestScreen, AKeyThePcLacksStartsTheTestAndLeavesNoSecondByte) {
  // Each sequence starts with the byte 27, the same value as the ESC key that cancels at the
  // prompt; four tones show that it was read as one key and started the run.
  for (const char* typed : {"\x1bOY", "\x1b[29~", "\x1b[25$"}) {
    SCOPED_TRACE(typed + 1);
    SelfTestScreen t;
    t.fx.keys.PushTyped(typed);
    RunSelfTest(t.fx.menu);
    EXPECT_EQ(t.Tones().size(), 4u) << "the run passed to the OK box";
    EXPECT_EQ(t.Count("delay long"), 200) << "the scan code was not taken for a key in the OK box";
    EXPECT_FALSE(t.fx.ui.KeyWaiting());
  }
}

TEST(RunSelfTestScreen, EscapeAtThePromptRunsNoStep) {
  SelfTestScreen t;
  t.fx.keys.PushChar(27);
  // This condition holds at once, so the picture is taken at the first event of the run. With ESC
  // at the prompt that event belongs to the closing, and both windows are still open when it
  // comes.
  const size_t atClose = t.watch.ShootWhen([] { return true; });
  RunSelfTest(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(atClose));
  ExpectPromptScreen(t.watch.ShotAt(atClose));
  for (int r = 0; r < 9; ++r) EXPECT_EQ(S::TestRow(t.watch.ShotAt(atClose), r).find("Step"), std::string::npos);
  EXPECT_EQ(t.Resets(), 1);
  EXPECT_EQ(t.Count("delay 200"), 0);
  EXPECT_TRUE(t.Tones().empty());
  EXPECT_TRUE(t.ScreenIsAsBefore());
}

struct FailureCase {
  const char* options;
  // When set, the result drops the word BAD, as in "P7" for "BAD P7", and no tones sound.
  bool quiet;
  std::string line;  // the failing caption with its result
  std::vector<int> tones;
  KeyStroke key;  // the key that ends the failure wait
};

// googletest finds this function by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. The int conversions print the key codes as numbers rather than raw characters.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << "box \"" << c.options << "\"" << (c.quiet ? " with /D" : "") << ": \"" << c.line << "\", tones "
      << ::testing::PrintToString(c.tones) << ", ended by key " << int{c.key.ch} << "/" << int{c.key.scan};
}

class RunSelfTestFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RunSelfTestFailure, TheResultLandsOnTheCaptionsLineAndAKeyEndsTheWait) {
  const FailureCase& c = GetParam();
  SelfTestScreen t(c.options);
  t.fx.settings.QuietFailure = c.quiet;
  t.fx.keys.PushChar('\r');
  t.fx.keys.Push(c.key);
  const size_t shown = t.watch.ShootWhen(t.watch.Shows(c.line, 2, 10));
  RunSelfTest(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(shown));
  const VideoMemory& v = t.watch.ShotAt(shown);
  int row = -1;
  for (int r = 0; r < 9; ++r) {
    // The whole padded row has to match, so "BAD P7" with anything after it on the line is not
    // accepted. When no row matches, row stays -1 and the ASSERT below ends the test.
    if (S::TestRow(v, r) == test::Padded(c.line, 35)) row = r;
  }
  ASSERT_GE(row, 0);
  if (row < 8) {
    EXPECT_EQ(S::TestRow(v, row + 1), test::Padded("", 35)) << "nothing follows the result";
  }
  EXPECT_TRUE(AsBefore(v, t.before, 39, 1, 79, 11)) << "the Voltage Measure window closed at the start key";
  std::vector<uint16_t> tones;
  for (int n : c.tones) tones.push_back(S::Divisor(n));
  EXPECT_EQ(t.Tones(), tones);
  EXPECT_EQ(t.Count("delay long"), 0) << "no OK box";
  EXPECT_EQ(t.fx.keys.Pending(), 0u);
  EXPECT_FALSE(t.fx.ui.KeyWaiting());
  EXPECT_TRUE(t.ScreenIsAsBefore());
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
  EXPECT_TRUE(t.box->get().SafetyViolations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunSelfTestFailure,
    ::testing::Values(
        FailureCase{"no-drive-high=7", false, "Step 1: TTL I/O test ...... BAD P7", {2000, 3000}, {'y', 0}},
        FailureCase{"no-drive-high=7", true, "Step 1: TTL I/O test ...... P7", {}, {'y', 0}},
        FailureCase{"gnd-dead=20", false, "Step 3: GND pins test...... BAD P20", {2000, 3000}, {0, scan::F1}},
        FailureCase{"vopx-dead=25", false, "Step 8: VOPX pins test..... BAD P25", {2000, 3000}, {'\r', 0}},
        FailureCase{"osc-dead=19", true, "Step 9: OSC pins test...... P19", {}, {0, scan::Down}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      return test::ParamName(std::string(info.param.options) + (info.param.quiet ? " quiet" : ""));
    });

// What a failing step read, in the window where the OK box opens after a pass.
struct EvidenceCase {
  const char* options;
  std::string line;               // the failing caption with its result, as before
  std::vector<std::string> rows;  // the window's interior rows, from the top
};

void PrintTo(const EvidenceCase& c, std::ostream* os) {
  *os << "box \"" << c.options << "\": \"" << c.line << "\", then " << ::testing::PrintToString(c.rows);
}

class RunSelfTestEvidence : public ::testing::TestWithParam<EvidenceCase> {};

TEST_P(RunSelfTestEvidence, AFailureShowsWhatTheStepReadWhereTheOkBoxOpens) {
  const EvidenceCase& c = GetParam();
  SelfTestScreen t(c.options);
  t.fx.keys.PushChar('\r');
  t.fx.keys.PushChar('k');
  PicturesAtKeyReads at(t.fx.keys, t.fx.video);
  RunSelfTest(t.fx.menu);
  ASSERT_EQ(at.pictures.size(), 2u) << "the start key and the key after the failure";
  const VideoMemory& v = at.pictures[1];
  bool listed = false;
  for (int r = 0; r < 9; ++r) listed = listed || S::TestRow(v, r) == test::Padded(c.line, 35);
  EXPECT_TRUE(listed) << "the self-test window keeps its text";
  EXPECT_EQ(v.At(39, 1) & 0xFF, 0xC9);
  EXPECT_EQ(v.At(78, 11) & 0xFF, 0xBC);
  EXPECT_GT(TitleColumn(v, 1, " What the step read "), 39);
  // Rows past the end of the list must be blank: the case gnd-dead=20 names seven, so rows 7 and 8
  // are checked against blanks.
  for (size_t r = 0; r < 9; ++r) {
    EXPECT_EQ(S::BoxRow(v, static_cast<int>(r)), test::Padded(r < c.rows.size() ? c.rows[r] : "", 38)) << "row " << r;
  }
  EXPECT_TRUE(t.ScreenIsAsBefore()) << "the window closes with the others";
}

// The suspects follow from the bits in which the expected and read values differ, counted from pin
// 1 in register 0xE0 and from pin 17 in 0xE2. For short=3:12, 0x00 and 0x04 differ in bit 2, which
// is pin 1 + 2 = 3; for gnd-dead=20, 0xF7 and 0xFF differ in bit 3, which is pin 17 + 3 = 20.
INSTANTIATE_TEST_SUITE_P(
    Faults, RunSelfTestEvidence,
    ::testing::Values(
        // Step 1 charges pin 1, the pin driven when pin 20 read high: the window names pin 20.
        EvidenceCase{"stuck-high=20",
                     "Step 1: TTL I/O test ...... BAD P1",
                     {" Register 0xE2", " Expected 0x00, read 0x08", " Suspect pin 20",
                      " Socket, pin 1 at the bottom left:", "  40 .................... 21",
                      "   1 X..................! 20", " X pin 1, under test", " ! a suspect: its level read wrong"}},
        EvidenceCase{"gnd-dead=20",
                     "Step 3: GND pins test...... BAD P20",
                     {" Register 0xE2", " Expected 0xF7, read 0xFF", " Suspect pin 20",
                      " Socket, pin 1 at the bottom left:", "  40 .................... 21",
                      "   1 ...................* 20", " * pin 20, under test, read wrong"}},
        EvidenceCase{"short=3:12",
                     "Step 1: TTL I/O test ...... BAD P12",
                     {" Register 0xE0", " Expected 0x00, read 0x04", " Suspect pin 3",
                      " Socket, pin 1 at the bottom left:", "  40 .................... 21",
                      "   1 ..!........X........ 20", " X pin 12, under test", " ! a suspect: its level read wrong"}}),
    [](const ::testing::TestParamInfo<EvidenceCase>& info) { return test::ParamName(info.param.options); });

TEST(RunSelfTestScreen, AFailureWaitsForAKeyWithoutLimit) {
  SelfTestScreen t("no-drive-high=7");
  t.fx.keys.PushChar('\r');
  // The script holds no second key. A wait with a time limit would return and let the command
  // finish; this one goes on asking, and the scripted keyboard throws.
  EXPECT_THROW(RunSelfTest(t.fx.menu), test::ScriptExhausted);
  // The prompt took interior rows 0 to 3, so step 1 stands on interior row 4, which is screen row
  // 6.
  EXPECT_NE(t.fx.video.RowText(6).find("BAD P7"), std::string::npos);
}

TEST(RunSelfTestScreen, AFailureInStepTenComesAfterItsReset) {
  SelfTestScreen t;
  t.fx.keys.PushChar('\r');
  t.fx.keys.PushChar('k');
  // The box develops a stuck pin once step 10's caption is up.
  t.watch.When(t.watch.Shows("Step 10:", 2, 10), [&] { t.box->Swap("stuck-high=33"); });
  const size_t shown = t.watch.ShootWhen(t.watch.Shows("BAD", 2, 10));
  RunSelfTest(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(shown));
  // One row higher than step 10 has in a healthy run: the window has moved on by one more line.
  // The result names pin 1 though pin 33 is stuck, as step 1 does for stuck-high=20.
  EXPECT_EQ(S::TestRow(t.watch.ShotAt(shown), 7), test::Padded(Caption(10) + "BAD P1", 35));
  EXPECT_EQ(S::TestRow(t.watch.ShotAt(shown), 6), test::Padded(Caption(9) + " OK", 35));
  EXPECT_EQ(t.Tones(), (std::vector<uint16_t>{S::Divisor(2000), S::Divisor(3000)}));
  // Ten resets of steps 1 to 9, the one before step 10, after the failure, at the close.
  EXPECT_EQ(t.Resets(), 13);
}

TEST(RunSelfTestScreen, OnAMonochromeDisplayTheWindowsKeepTheirDefaultAttributes) {
  SelfTestScreen t;
  t.fx.ui.MonoDisplay = true;
  t.fx.keys.PushChar('\r');
  t.fx.keys.PushChar('x');
  const size_t prompt = t.watch.ShootWhen(t.watch.Nth("delay 200", 1));
  const size_t okBox = t.watch.ShootWhen(t.watch.Nth(TraceToneLine(S::Divisor(4000)), 1));
  RunSelfTest(t.fx.menu);
  ASSERT_TRUE(t.watch.Shot(prompt) && t.watch.Shot(okBox));
  EXPECT_EQ(S::Attr(t.watch.ShotAt(prompt), 5, 5), 0x0F);
  // On a colour display this cell would have turned to 0x51 by now.
  EXPECT_EQ(S::Attr(t.watch.ShotAt(okBox), 5, 5), 0x0F);
  EXPECT_EQ(S::Attr(t.watch.ShotAt(okBox), 50, 5), 0x0F);
  EXPECT_EQ(S::TestRow(t.watch.ShotAt(okBox), 8), test::Padded(Caption(kSelfTestSteps) + " OK", 35));
  EXPECT_EQ(t.Tones().size(), 4u);
}

}  // namespace
}  // namespace qz
