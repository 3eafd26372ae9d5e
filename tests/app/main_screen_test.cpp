// SPDX-License-Identifier: GPL-2.0-or-later
// The background window with the title screen and the caution notice, and
// the two in turn behind the menu's self-test.
#include "app/main_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "frontends/screen_runs.h"
#include "selftest/selftest.h"
#include "tests/support/screen_view.h"
#include "tests/support/session_fixture.h"
#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::AttrSpan;
using test::CharAt;
using test::Padded;
using test::TextAt;

// Rows are counted on the whole screen, not inside the window; the texts start at column 1 because
// column 0 belongs to the frame.
struct Line {
  int screenRow;
  const char* text;  // from screen column 1
};

const Line kTitle[] = {
    {15, "                                  QZ-9100"},
    {17, "                       Universal Programmer & Tester"},
    {19, "                           QUORVELTRONIX CO.,LTD."},
    {22, "                       Programmer hardware diagnostic test"},
};

// The last test refers to entries 0 and 2 by index and reads their screen rows 15 and 18 directly,
// so keep the order and rows in step with it.
const Line kNotice[] = {
    {15, "     --  The QZCHECK.EXE is used for self-testing the programmer's software."},
    {16, "     The test result will be shown by OK or BAD message."},
    {18, " Caution:"},
    {20, "        If BAD message appears or there is discrepancy in voltage measured,"},
    {21, "        stop programming immediately and ask for after sales service."},
};

class MainScreenTest : public ::testing::Test {
 protected:
  test::UiFixture fx;

  // Interior rows 14..22 hold exactly the lines given, the rest blank.
  template <size_t N>
  void ExpectInterior(const Line (&lines)[N]) {
    // A row without an entry is compared with 78 blanks, so text left over from an earlier screen
    // fails here.
    for (int r = 14; r <= 22; ++r) {
      std::string want;
      for (const Line& l : lines) {
        if (l.screenRow == r) want = l.text;
      }
      EXPECT_EQ(TextAt(fx.video, r, 1, 78), Padded(want, 78)) << "screen row " << r;
    }
  }

  // The screen's rows are 0..24, so a cursor at row 25 or below is out of sight.
  void ExpectCursorHidden() { EXPECT_GE(fx.video.cursorRow, 25); }
};

TEST_F(MainScreenTest, OpenMainScreenShowsTheTitleInTheLowerWindow) {
  // Fills the screen with a visible character in an odd colour, so that the blanks expected below
  // can only come from the clearing.
  for (auto& cell : fx.video.cells) cell = 0x4E58;
  OpenMainScreen(fx.ui);
  const VideoMemory& v = fx.video;
  ASSERT_NE(fx.ui.MainWindow, nullptr);
  EXPECT_TRUE(fx.ui.MainWindow->visible);
  // Screen cleared above the window.
  for (int r = 0; r < 13; ++r) EXPECT_EQ(v.RowText(r), std::string(80, ' ')) << r;
  for (int r = 0; r < 13; ++r) EXPECT_TRUE(AttrSpan(v, r, 0, 79, 0x07));
  EXPECT_EQ(v.RowText(24), std::string(80, ' '));
  // Style 2 frame over rows 13..23, light grey on blue throughout.
  EXPECT_EQ(CharAt(v, 0, 13), 0xD6);
  EXPECT_EQ(CharAt(v, 79, 13), 0xB7);
  EXPECT_EQ(CharAt(v, 0, 23), 0xD3);
  EXPECT_EQ(CharAt(v, 79, 23), 0xBD);
  EXPECT_EQ(TextAt(v, 13, 1, 78), std::string(78, '\xC4'));
  for (int r = 14; r <= 22; ++r) EXPECT_EQ(CharAt(v, 0, r), 0xBA);
  for (int r = 13; r <= 23; ++r) EXPECT_TRUE(AttrSpan(v, r, 0, 79, 0x17)) << r;
  ExpectInterior(kTitle);
  EXPECT_EQ(TextAt(v, 15, 35, 41), "QZ-9100");
  EXPECT_EQ(CharAt(v, 34, 15), ' ');
  ExpectCursorHidden();
}

// Either condition alone must give 0x0F: the first round sets MonoDisplay in mode 3, the second
// leaves it off in mode 7. Each round has its own Ui, so the window is opened anew under the
// settings of that round.
TEST_F(MainScreenTest, UnderBWTheWindowKeepsItsDefaultAttributes) {
  for (int mode : {3, 7}) {
    SCOPED_TRACE(mode);
    Ui ui(fx.video, fx.keys);
    ui.MonoDisplay = mode == 3;
    fx.video.mode = mode;
    OpenMainScreen(ui);
    for (int r = 13; r <= 23; ++r) EXPECT_TRUE(AttrSpan(fx.video, r, 0, 79, 0x0F)) << r;
    ExpectInterior(kTitle);
    ShowCautionNotice(ui);
    // The notice is drawn over the title, and its text must not bring in colours of its own.
    for (int r = 14; r <= 22; ++r) EXPECT_TRUE(AttrSpan(fx.video, r, 1, 78, 0x0F)) << r;
  }
}

// The two screens use different rows: the title has 17, 19 and 22, the notice 16, 18, 20 and 21.
// Drawing one without blanking the other would leave lines behind. The final comparison covers
// whole cells, attributes included.
TEST_F(MainScreenTest, NoticeAndTitleReplaceEachOtherCompletely) {
  OpenMainScreen(fx.ui);
  const auto title = fx.video.cells;
  ShowCautionNotice(fx.ui);
  ExpectInterior(kNotice);
  ExpectCursorHidden();
  DrawTitleScreen(fx.ui);
  EXPECT_EQ(fx.video.cells, title);
  ExpectCursorHidden();
}

// While the window is hidden the drawing must leave the screen alone, yet the new text must be
// there when the window is shown again.
TEST_F(MainScreenTest, TextsGoIntoTheImageWhileTheWindowIsHidden) {
  OpenMainScreen(fx.ui);
  const auto title = fx.video.cells;
  fx.ui.HideWindow(fx.ui.MainWindow);
  const auto hidden = fx.video.cells;
  ShowCautionNotice(fx.ui);
  EXPECT_EQ(fx.video.cells, hidden);
  fx.ui.ShowWindow(fx.ui.MainWindow);
  ExpectInterior(kNotice);
  DrawTitleScreen(fx.ui);
  EXPECT_EQ(fx.video.cells, title);
}

// The menu's run, as the menu table starts it: the notice while its windows
// are up (at its first key), the title once they are closed.
TEST(MainScreenBehindTheSelfTest, TheNoticeDuringTheRunThenTheTitle) {
  test::SessionFixture fx;
  fx.host.port = nullptr;
  fx.env.vars["QZCHECK_PORT"] = "sim";
  ASSERT_TRUE(fx.Open({"qzcheck"})) << ::testing::PrintToString(fx.errors);
  ASSERT_EQ(StartupBeforeMainScreen(fx.program()), std::nullopt);
  OpenMainScreen(fx.ui);
  const VideoMemory title = fx.video;
  std::string atFirstKey;
  // The hook may run at several waits; the test for an empty string keeps the rows of the first. A
  // row's text is 80 characters long, so the string is never empty after that.
  fx.keys.beforeWait = [&] {
    if (atFirstKey.empty()) atFirstKey = fx.video.RowText(15) + fx.video.RowText(18);
  };
  // The keys are queued before the run, because a wait with none left throws ScriptExhausted.
  for (int i = 0; i < 4; ++i) fx.keys.PushChar('\r');
  RunSelfTest(fx.program().MenuRun());
  // A search and not a comparison, since the saved rows also hold the frame and the padding.
  EXPECT_NE(atFirstKey.find(kNotice[0].text), std::string::npos) << atFirstKey;
  EXPECT_NE(atFirstKey.find(kNotice[2].text), std::string::npos) << atFirstKey;
  // By now the run has returned, and the interior must read as it did before it.
  for (int r = 14; r <= 22; ++r) EXPECT_EQ(TextAt(fx.video, r, 1, 78), TextAt(title, r, 1, 78)) << r;
}

}  // namespace
}  // namespace qz
