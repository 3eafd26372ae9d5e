// SPDX-License-Identifier: GPL-2.0-or-later
// Text output inside a window: the cursor, newline, TAB, dropped characters,
// scrolling, the selection row and the bounded format buffer.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_view.h"
#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::AttrAt;
using test::AttrSpan;
using test::CharAt;
using test::Padded;
using test::TextAt;

// Writes text into windows and checks two things: the window's own cursor, which counts from the
// first cell inside the frame, and the cells that arrive in video memory. Shown supplies a visible
// window for the plain cases. Other tests hide the window or cover it with a later one; the text
// must then be kept and appear once the window is in view again.
class TextTest : public ::testing::Test {
 protected:
  test::UiFixture fx;

  // A shown window; interior row y is screen row row + 1 + y.
  Window Shown(int col, int row, int height, int width) {
    Window w = fx.ui.OpenWindow(col, row, height, width);
    fx.ui.ShowWindow(w);
    return w;
  }
};

TEST_F(TextTest, ALineOfTheInteriorWidthFitsAndTheRestIsDropped) {
  Window w = Shown(0, 0, 5, 80);
  const std::string line(78, 'x');
  fx.ui.WindowPuts(w, line.c_str());
  // The interior columns are 0 to 77, so 78 means the row is full. Further characters are dropped
  // without moving the cursor, and it takes a newline to go on.
  EXPECT_EQ(w->cursorCol, 78);
  fx.ui.WindowPuts(w, "yz");
  EXPECT_EQ(w->cursorCol, 78);
  EXPECT_EQ(TextAt(fx.video, 1, 1, 78), line);
  EXPECT_EQ(CharAt(fx.video, 79, 1), 0xB3);  // the frame is never written
  fx.ui.WindowPuts(w, "\nab");
  EXPECT_EQ(TextAt(fx.video, 2, 1, 2), "ab");
  EXPECT_EQ(w->cursorCol, 2);
  EXPECT_EQ(w->cursorRow, 1);
}

TEST_F(TextTest, FormattedNumberGoesAtTheCursorInTheTextColour) {
  Window w = Shown(10, 3, 5, 20);
  fx.ui.SetWindowColors(w, 3, 1, 14, 0);
  fx.ui.WindowGoto(w, 3, 1);
  fx.ui.WindowPrintf(w, "%d", 42);
  // Window column 10 plus 1 for the frame plus 3 gives screen column 14; the row is 3 + 1 + 1 = 5.
  // Background 1 and foreground 14 make the attribute 0x1E.
  EXPECT_EQ(TextAt(fx.video, 5, 14, 15), "42");
  EXPECT_TRUE(AttrSpan(fx.video, 5, 14, 15, 0x1E));
  EXPECT_EQ(w->cursorCol, 5);
  EXPECT_EQ(w->cursorRow, 1);
}

TEST_F(TextTest, TextsPrintedAsTheyStandNeverActAsFormats) {
  Window w = Shown(0, 0, 3, 30);
  fx.ui.WindowPuts(w, "100% %d %s %n%%");
  EXPECT_EQ(TextAt(fx.video, 1, 1, 15), "100% %d %s %n%%");
}

TEST_F(TextTest, ControlCodesOtherThanNewlineAndTabAreGlyphs) {
  Window w = Shown(0, 0, 3, 30);
  fx.ui.WindowPuts(w, "a\rb\a\x01\x1b\xdb");
  const uint8_t want[] = {'a', 13, 'b', 7, 1, 27, 0xDB};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CharAt(fx.video, 1 + i, 1), want[i]) << i;
  EXPECT_EQ(w->cursorCol, 7);
}

TEST_F(TextTest, AFormattedTextLongerThan99CharactersIsCut) {
  Window w = Shown(0, 0, 6, 80);
  const std::string text = std::string(50, 'a') + "\n" + std::string(100, 'b');
  fx.ui.WindowPrintf(w, "%s", text.c_str());
  // 50 + newline + 48 = 99 characters arrive.
  EXPECT_EQ(TextAt(fx.video, 1, 1, 78), Padded(std::string(50, 'a'), 78));
  EXPECT_EQ(TextAt(fx.video, 2, 1, 78), Padded(std::string(48, 'b'), 78));
  EXPECT_EQ(w->cursorCol, 48);
}

struct TabCase {
  int width;
  int startX;
  int spaces;  // blanks written
  int endX;
};

TEST_F(TextTest, TabsWriteBlanksToTheNextStopAndStopAtTheEdge) {
  // Stops lie at multiples of 4, and a cursor already on a stop goes to the next: 4 moves to 8. A
  // window 12 wide has interior columns 0 to 9, so a TAB from 8 writes two blanks and ends at 10.
  const TabCase cases[] = {
      {20, 0, 4, 4},   {20, 5, 3, 8},  {20, 4, 4, 8},
      {20, 3, 1, 4},   {12, 9, 1, 10},  // last interior column: one blank, then past the edge
      {12, 10, 0, 10},                  // already past the edge: nothing
      {12, 8, 2, 10},                   // the stop at 12 lies beyond the edge
  };
  for (const TabCase& tc : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << tc.width << ", x " << tc.startX);
    Window w = Shown(0, 0, 3, tc.width);
    // Fills the row with '#' in 0x21 so that blanks written by the TAB differ from untouched
    // cells. PutCell counts from the frame, hence columns 1 to width - 2.
    for (int c = 1; c < tc.width - 1; ++c) fx.ui.PutCell(w, c, 1, '#', 0x21);
    // Set directly because WindowGoto refuses a position past the edge, which the case starting at
    // 10 needs.
    w->cursorCol = static_cast<int16_t>(tc.startX);
    fx.ui.WindowPutChar(w, '\t');
    EXPECT_EQ(w->cursorCol, tc.endX);
    for (int x = 0; x < tc.width - 2; ++x) {
      const bool blank = x >= tc.startX && x < tc.startX + tc.spaces;
      EXPECT_EQ(fx.video.At(x + 1, 1), blank ? 0x0F20 : 0x2123) << "x " << x;
    }
    fx.ui.CloseWindow(w);
  }
}

struct GotoCase {
  int x, y;
  bool accepted;
};

TEST_F(TextTest, WindowGotoMovesBothCursorsOnlyInsideTheInterior) {
  // 10 x 6 at (20, 4): interior positions x 0..7, y 0..3.
  const GotoCase cases[] = {
      {0, 0, true},  {7, 3, true},   {0, 3, true},   {8, 0, false},
      {0, 4, false}, {-1, 0, false}, {0, -1, false}, {50, 50, false},
  };
  Window w = Shown(20, 4, 6, 10);
  for (const GotoCase& gc : cases) {
    SCOPED_TRACE(::testing::Message() << gc.x << ", " << gc.y);
    w->cursorCol = 1;
    w->cursorRow = 1;
    // Parks the screen cursor where no accepted move would put it, so a refused move that still
    // touched it would be noticed.
    fx.ui.SetCursor(0, 50);
    fx.ui.WindowGoto(w, gc.x, gc.y);
    if (gc.accepted) {
      EXPECT_EQ(w->cursorCol, gc.x);
      EXPECT_EQ(w->cursorRow, gc.y);
      EXPECT_EQ(fx.video.cursorCol, 21 + gc.x);
      EXPECT_EQ(fx.video.cursorRow, 5 + gc.y);
    } else {
      EXPECT_EQ(w->cursorCol, 1);
      EXPECT_EQ(w->cursorRow, 1);
      EXPECT_EQ(fx.video.cursorCol, 0);
      EXPECT_EQ(fx.video.cursorRow, 50);
    }
  }
}

// How the window stands while text arrives: on top, partly under a later window, or off the
// screen. All three must look the same once the window is fully in view.
enum class Stack { NewestShown, CoveredByLater, Hidden };

TEST_F(TextTest, ANewlineOnTheLastRowScrollsTheInteriorOnly) {
  for (Stack s : {Stack::NewestShown, Stack::CoveredByLater, Stack::Hidden}) {
    SCOPED_TRACE(static_cast<int>(s));
    Ui ui(fx.video, fx.keys);
    test::FillPattern(fx.video);
    // Taken before any window opens; closing them all at the end must bring back exactly this
    // pattern.
    const auto before = fx.video.cells;
    Window w = ui.OpenWindow(5, 2, 5, 12);  // interior rows 0..2
    ui.SetWindowTitle(w, "Ttl");
    ui.SetWindowColors(w, 3, 1, 7, 0);
    if (s != Stack::Hidden) ui.ShowWindow(w);
    Window later = nullptr;
    if (s == Stack::CoveredByLater) {
      later = ui.OpenWindow(12, 4, 3, 10);  // covers part of the lower rows
      ui.ShowWindow(later);
    }
    // The interior has three rows, so the third newline finds the cursor on row 2 and scrolls:
    // "one" is lost, the rest moves up, and "four" goes on the emptied last row.
    ui.WindowPuts(w, "one\ntwo\nthree\nfour");
    EXPECT_EQ(w->cursorRow, 2);
    EXPECT_EQ(w->cursorCol, 4);
    if (later != nullptr) ui.HideWindow(later);
    if (s == Stack::Hidden) ui.ShowWindow(w);
    EXPECT_EQ(TextAt(fx.video, 3, 6, 15), Padded("two", 10));
    EXPECT_EQ(TextAt(fx.video, 4, 6, 15), Padded("three", 10));
    EXPECT_EQ(TextAt(fx.video, 5, 6, 15), Padded("four", 10));
    for (int r = 3; r <= 5; ++r) EXPECT_TRUE(AttrSpan(fx.video, r, 6, 15, 0x17));
    EXPECT_EQ(TextAt(fx.video, 2, 9, 11), "Ttl");
    EXPECT_EQ(CharAt(fx.video, 5, 2), 0xDA);
    EXPECT_EQ(CharAt(fx.video, 5, 6), 0xC0);
    EXPECT_EQ(CharAt(fx.video, 16, 5), 0xB3);
    if (later != nullptr) ui.CloseWindow(later);
    ui.CloseWindow(w);
    EXPECT_EQ(fx.video.cells, before);
  }
}

TEST_F(TextTest, ASingleInteriorRowIsBlankedByANewline) {
  Window w = Shown(0, 0, 3, 10);
  fx.ui.SetWindowColors(w, 3, 4, 7, 0);
  fx.ui.WindowPuts(w, "abc\n");
  // The only row is also the last, so the newline scrolls "abc" away. The blank row takes the
  // window's text attribute 0x47, and the frame stays.
  EXPECT_EQ(TextAt(fx.video, 1, 1, 8), Padded("", 8));
  EXPECT_TRUE(AttrSpan(fx.video, 1, 1, 8, 0x47));
  EXPECT_EQ(w->cursorRow, 0);
  EXPECT_EQ(w->cursorCol, 0);
  EXPECT_EQ(CharAt(fx.video, 0, 0), 0xDA);
  EXPECT_EQ(CharAt(fx.video, 0, 2), 0xC0);
}

TEST_F(TextTest, PaintSelectionRowRecoloursTheWholeInteriorWidth) {
  Window w = Shown(0, 0, 5, 12);
  fx.ui.SetWindowColors(w, 4, 3, 0, 0);
  fx.ui.WindowGoto(w, 0, 1);
  fx.ui.WindowPuts(w, "item");
  // selectionRow counts from the top of the frame while WindowGoto counts inside it, so 2 is the
  // row where "item" was written at interior row 1.
  w->selectionRow = 2;
  fx.ui.PaintSelectionRow(w, 0x03);
  EXPECT_EQ(TextAt(fx.video, 2, 1, 10), Padded("item", 10));
  EXPECT_TRUE(AttrSpan(fx.video, 2, 1, 10, 0x03));
  EXPECT_TRUE(AttrSpan(fx.video, 1, 1, 10, 0x30));
  EXPECT_TRUE(AttrSpan(fx.video, 3, 1, 10, 0x30));
  EXPECT_EQ(AttrAt(fx.video, 0, 2), 0x30);  // the frame keeps its colour
  EXPECT_EQ(AttrAt(fx.video, 11, 2), 0x30);
}

TEST_F(TextTest, PrintingIntoACoveredWindowChangesWhatTheCoverSaved) {
  Window a = Shown(0, 0, 5, 20);
  Window b = Shown(0, 0, 5, 20);
  const auto covered = fx.video.cells;
  fx.ui.WindowGoto(a, 0, 0);
  fx.ui.WindowPuts(a, "beneath");
  // The screen still shows b, so the text went into the cells b will put back; hiding b then
  // uncovers it.
  EXPECT_EQ(fx.video.cells, covered);
  fx.ui.HideWindow(b);
  EXPECT_EQ(TextAt(fx.video, 1, 1, 7), "beneath");
}

}  // namespace
}  // namespace qz
