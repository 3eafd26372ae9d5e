// SPDX-License-Identifier: GPL-2.0-or-later
// Window objects: geometry, showing and hiding over a saved background,
// stacking, frames, titles and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_view.h"
#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::AttrAt;
using test::AttrSpan;
using test::CharAt;
using test::TextAt;

// GoogleTest builds a new fixture object for each TEST_F, so a test may leave windows open without
// handing them on to the next.
class WindowTest : public ::testing::Test {
 protected:
  test::UiFixture fx;
};

// The first four numbers go to OpenWindow in its own argument order, height before width; the want
// fields are what the record must hold afterwards.
struct Placement {
  int col, row, height, width;
  int wantCol, wantRow, wantHeight, wantWidth;
};

TEST_F(WindowTest, OpenWindowMovesAndCutsWindowsOntoTheScreen) {
  // Size is cut first, then position is pulled in. With 80 columns and 25 rows, {75, 20, 10, 30}
  // fits by size, so it moves to column 80 - 30 = 50 and row 25 - 10 = 15.
  const Placement cases[] = {
      {75, 20, 10, 30, 50, 15, 10, 30},                                  // sticks out right and below
      {0, 0, 30, 100, 0, 0, 25, 80},                                     // larger than the screen
      {-4, -7, 5, 10, 0, 0, 5, 10},                                      // negative position
      {79, 24, 3, 3, 77, 22, 3, 3},     {70, 22, 3, 10, 70, 22, 3, 10},  // exactly fits
      {10, 5, 4, 20, 10, 5, 4, 20},
  };
  for (const Placement& p : cases) {
    SCOPED_TRACE(::testing::Message() << "OpenWindow(" << p.col << ", " << p.row << ", " << p.height << ", " << p.width
                                      << ")");
    Window w = fx.ui.OpenWindow(p.col, p.row, p.height, p.width);
    // An ASSERT rather than an EXPECT, because the lines below dereference the handle.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->col, p.wantCol);
    EXPECT_EQ(w->row, p.wantRow);
    EXPECT_EQ(w->height, p.wantHeight);
    EXPECT_EQ(w->width, p.wantWidth);
    fx.ui.CloseWindow(w);
  }
}

TEST_F(WindowTest, NewWindowIsHiddenWithABlankImageInAPlainFrame) {
  test::FillPattern(fx.video);
  const auto before = fx.video.cells;
  Window w = fx.ui.OpenWindow(10, 5, 4, 6);
  // Opening must not draw: the pattern stays untouched until ShowWindow.
  EXPECT_EQ(fx.video.cells, before);
  EXPECT_FALSE(w->visible);
  EXPECT_EQ(w->selectionRow, 1);
  EXPECT_EQ(w->cursorCol, 0);
  EXPECT_EQ(w->cursorRow, 0);
  EXPECT_EQ(w->frameStyle, 0);
  // Indices 0 to 3 are frame, title, highlight and text. 15 is bright white on black; 112 is 0x70,
  // black on light grey.
  const int16_t attrs[5] = {15, 15, 112, 15, 15};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w->attr[i], attrs[i]) << "attr " << i;
  // Each cell holds the attribute in its high byte and the character in its low byte: 0x0FDA is
  // corner 0xDA in attribute 0x0F, and 0x0F20 is a blank.
  const uint16_t image[4][6] = {
      {0x0FDA, 0x0FC4, 0x0FC4, 0x0FC4, 0x0FC4, 0x0FBF},
      {0x0FB3, 0x0F20, 0x0F20, 0x0F20, 0x0F20, 0x0FB3},
      {0x0FB3, 0x0F20, 0x0F20, 0x0F20, 0x0F20, 0x0FB3},
      {0x0FC0, 0x0FC4, 0x0FC4, 0x0FC4, 0x0FC4, 0x0FD9},
  };
  // GetCell counts from the frame corner and reads a hidden window's save buffer. After ShowWindow
  // the same image must stand on the screen, shifted by the window's position (10, 5).
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 6; ++c) EXPECT_EQ(fx.ui.GetCell(w, c, r), image[r][c]) << c << ", " << r;
  }
  fx.ui.ShowWindow(w);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 6; ++c) EXPECT_EQ(fx.video.At(10 + c, 5 + r), image[r][c]) << c << ", " << r;
  }
}

TEST_F(WindowTest, ShowHideAndCloseGiveBackTheScreenCellForCell) {
  test::FillPattern(fx.video);
  const auto before = fx.video.cells;
  Window w = fx.ui.OpenWindow(3, 2, 8, 30);
  fx.ui.WindowPuts(w, "hello");
  fx.ui.ShowWindow(w);
  // This snapshot serves twice: a repeated show must not change it, and a show after a hide must
  // bring it back, text included.
  const auto shown = fx.video.cells;
  fx.ui.ShowWindow(w);  // a shown window is left alone
  EXPECT_EQ(fx.video.cells, shown);
  fx.ui.HideWindow(w);
  EXPECT_EQ(fx.video.cells, before);
  fx.ui.HideWindow(w);  // and so is a hidden one
  EXPECT_EQ(fx.video.cells, before);
  fx.ui.ShowWindow(w);
  EXPECT_EQ(fx.video.cells, shown);  // the image kept what was drawn
  fx.ui.CloseWindow(w);
  // Closing a window that is still shown has to restore the background as well, not just drop it
  // from the list.
  EXPECT_EQ(fx.video.cells, before);
  EXPECT_EQ(fx.ui.LastOpenWindow(), nullptr);
}

TEST_F(WindowTest, TextShowsWhenTheWindowShowsOrAtOnceWhenShown) {
  const auto blank = fx.video.cells;
  Window a = fx.ui.OpenWindow(0, 0, 3, 10);
  fx.ui.WindowPuts(a, "hidden");
  EXPECT_EQ(fx.video.cells, blank);
  fx.ui.ShowWindow(a);
  // TextAt takes the row, then the first and last column. The frame takes one cell on each side,
  // so text position (0, 0) of a window at column 0, row 0 is screen column 1, row 1; for the
  // window at column 20 it is column 21.
  EXPECT_EQ(TextAt(fx.video, 1, 1, 6), "hidden");
  Window b = fx.ui.OpenWindow(20, 0, 3, 10);
  fx.ui.ShowWindow(b);
  fx.ui.WindowPuts(b, "now");
  EXPECT_EQ(TextAt(fx.video, 1, 21, 23), "now");
  EXPECT_TRUE(AttrSpan(fx.video, 1, 21, 23, 15));
}

TEST_F(WindowTest, ALaterWindowStaysOnTopWhateverTheOrderOfShowing) {
  test::FillPattern(fx.video);
  const auto before = fx.video.cells;
  // A covers columns 0 to 19 and B columns 5 to 24 of the same rows, so they share columns 5 to
  // 19. Eighteen letters exactly fill an interior line of a window 20 wide.
  Window a = fx.ui.OpenWindow(0, 0, 5, 20);
  fx.ui.WindowPuts(a, "AAAAAAAAAAAAAAAAAA");
  Window b = fx.ui.OpenWindow(5, 0, 5, 20);
  fx.ui.WindowPuts(b, "BBBBBBBBBBBBBBBBBB");
  fx.ui.ShowWindow(b);
  const auto bOnly = fx.video.cells;
  fx.ui.ShowWindow(a);  // opened first: beneath B even though shown last
  // Of A's text just columns 1 to 4 lie left of B; the cells of B must equal the snapshot taken
  // before A was shown.
  EXPECT_EQ(TextAt(fx.video, 1, 1, 4), "AAAA");
  for (int r = 0; r < 5; ++r) {
    for (int c = 5; c < 25; ++c) EXPECT_EQ(fx.video.At(c, r), bOnly[static_cast<size_t>(r * 80 + c)]);
  }
  fx.ui.HideWindow(b);  // A's cells under B appear
  EXPECT_EQ(TextAt(fx.video, 1, 1, 18), "AAAAAAAAAAAAAAAAAA");
  // Column 19 is A's top right corner, which B had covered, so the frame has to come back along
  // with the text.
  EXPECT_EQ(CharAt(fx.video, 19, 0), 0xBF);
  fx.ui.ShowWindow(b);
  fx.ui.CloseWindow(b);
  EXPECT_EQ(TextAt(fx.video, 1, 1, 18), "AAAAAAAAAAAAAAAAAA");
  fx.ui.CloseWindow(a);
  EXPECT_EQ(fx.video.cells, before);
}

TEST_F(WindowTest, HidingAWindowBeneathAnotherGivesTheCoverWhatLayBelow) {
  test::FillPattern(fx.video);
  const auto before = fx.video.cells;
  // A spans columns 0 to 19 and rows 0 to 4, B columns 10 to 29 and rows 2 to 6. They overlap in
  // columns 10 to 19 of rows 2 to 4.
  Window a = fx.ui.OpenWindow(0, 0, 5, 20);
  fx.ui.ShowWindow(a);
  Window b = fx.ui.OpenWindow(10, 2, 5, 20);
  fx.ui.ShowWindow(b);
  fx.ui.CloseWindow(a);  // beneath B: B's save buffer gets the original cells
  for (int r = 0; r < 5; ++r) {
    // Columns 0 to 9 lie clear of B and show the pattern at once. The overlap is proved by closing
    // B: had its buffer kept A's cells, they would reappear on the screen.
    for (int c = 0; c < 10; ++c) EXPECT_EQ(fx.video.At(c, r), before[static_cast<size_t>(r * 80 + c)]);
  }
  fx.ui.CloseWindow(b);
  EXPECT_EQ(fx.video.cells, before);
}

// The arguments of one SetWindowColors call after the handle. Elements 0 to 3 name one attribute
// and 4 sets them all. The attribute is background * 16 + foreground + extra: {1, 4, 6, 8} gives
// 0x40 + 6 + 8 = 0x4E for the title.
struct ColorStep {
  int element, background, foreground, extra;
};

struct ColorCase {
  const char* name;
  bool mono;      // option "/BW"
  int videoMode;  // 7: monochrome adapter
  std::vector<ColorStep> steps;
  int frame, title, highlight, text;  // attributes afterwards
};

TEST_F(WindowTest, SetWindowColorsAndTheMonochromeRule) {
  // An element that no step sets, or whose request is refused, keeps its default of 15, or 112 for
  // the highlight. In the blink case 0x10 + 14 + 0x80 makes 0x9E.
  const ColorCase cases[] = {
      {"all elements", 0, 3, {{4, 1, 7, 0}}, 0x17, 0x17, 0x17, 0x17},
      {"then the title only", 0, 3, {{4, 1, 7, 0}, {1, 4, 6, 8}}, 0x17, 0x4E, 0x17, 0x17},
      {"highlight only", 0, 3, {{2, 0, 3, 0}}, 15, 15, 0x03, 15},
      {"blink bit passes", 0, 3, {{3, 1, 14, 0x80}}, 15, 15, 112, 0x9E},
      {"/BW refuses blue", 1, 3, {{4, 1, 7, 0}}, 15, 15, 112, 15},
      {"/BW allows black and grey", 1, 3, {{4, 0, 7, 0}}, 0x07, 0x07, 0x07, 0x07},
      {"/BW refuses bright white", 1, 3, {{4, 0, 15, 0}}, 15, 15, 112, 15},
      {"mode 7 refuses cyan", 0, 7, {{4, 3, 0, 0}, {2, 0, 3, 0}}, 15, 15, 112, 15},
      {"mode 7 allows grey on black", 0, 7, {{2, 7, 0, 0}}, 15, 15, 0x70, 15},
  };
  for (const ColorCase& cc : cases) {
    SCOPED_TRACE(cc.name);
    // A new Ui for each case starts with default options and closes its window when the iteration
    // ends. The screen is shared between cases, so its mode has to be set every time.
    Ui ui(fx.video, fx.keys);
    ui.MonoDisplay = cc.mono;
    fx.video.mode = cc.videoMode;
    Window w = ui.OpenWindow(0, 0, 4, 12);
    ui.SetWindowTitle(w, "Tit");
    ui.ShowWindow(w);
    ui.WindowPuts(w, "text");
    // Title and text are already on the screen here, so the checks below also prove that a colour
    // change repaints cells drawn earlier.
    for (const ColorStep& s : cc.steps) ui.SetWindowColors(w, s.element, s.background, s.foreground, s.extra);
    EXPECT_EQ(w->attr[0], cc.frame);
    EXPECT_EQ(w->attr[1], cc.title);
    EXPECT_EQ(w->attr[2], cc.highlight);
    EXPECT_EQ(w->attr[3], cc.text);
    // The fifth attribute has no element number of its own in these steps; it follows the text
    // colour.
    EXPECT_EQ(w->attr[4], cc.text);
    // Frame pieces and line in the frame colour, title in its own, every
    // ordinary interior cell (text and blanks) in the text colour.
    EXPECT_EQ(AttrAt(fx.video, 0, 0), cc.frame);
    EXPECT_EQ(AttrAt(fx.video, 1, 0), cc.frame);
    // The interior is 10 wide, so the pad is (10 - 3) / 2 = 3 and the title runs from column 1 + 3
    // = 4 to 6.
    EXPECT_EQ(TextAt(fx.video, 0, 4, 6), "Tit");
    EXPECT_TRUE(AttrSpan(fx.video, 0, 4, 6, cc.title));
    EXPECT_EQ(AttrAt(fx.video, 11, 3), cc.frame);
    EXPECT_TRUE(AttrSpan(fx.video, 1, 1, 10, cc.text));
    EXPECT_TRUE(AttrSpan(fx.video, 2, 1, 10, cc.text));
  }
}

TEST_F(WindowTest, AHighlightedRowTakesTheNewHighlightColour) {
  Window w = fx.ui.OpenWindow(0, 0, 5, 12);
  fx.ui.SetWindowColors(w, 4, 3, 0, 0);
  fx.ui.SetWindowColors(w, 2, 0, 3, 0);
  fx.ui.ShowWindow(w);
  // The row counts from the frame's top line, so row 2 is the second interior line. It is set
  // before painting because PaintSelectionRow is given no row.
  w->selectionRow = 2;
  fx.ui.PaintSelectionRow(w, w->attr[2]);
  fx.ui.SetWindowColors(w, 3, 1, 7, 0);  // text colour: the bar stays the highlight
  EXPECT_TRUE(AttrSpan(fx.video, 1, 1, 10, 0x17));
  EXPECT_TRUE(AttrSpan(fx.video, 2, 1, 10, 0x03));
  EXPECT_TRUE(AttrSpan(fx.video, 3, 1, 10, 0x17));
  // A new highlight colour must repaint the bar alone; the rows around it stay in the text colour
  // 0x17.
  fx.ui.SetWindowColors(w, 2, 4, 14, 0);
  EXPECT_TRUE(AttrSpan(fx.video, 2, 1, 10, 0x4E));
  EXPECT_TRUE(AttrSpan(fx.video, 1, 1, 10, 0x17));
  fx.ui.SetWindowBorder(w, 1);  // a restyle keeps both kinds of cell apart too
  EXPECT_TRUE(AttrSpan(fx.video, 2, 1, 10, 0x4E));
  EXPECT_TRUE(AttrSpan(fx.video, 3, 1, 10, 0x17));
}

struct TitleCase {
  int width;
  const char* title;
  const char* topLine;  // columns 1..width-2, '-' for the line character
};

TEST_F(WindowTest, TitlesAreCentredAndCutBetweenTheCorners) {
  // The left pad is half of what the title leaves free: "abcde" leaves 5 of 10 columns, giving 2
  // on the left and 3 on the right.
  const TitleCase cases[] = {
      {12, "", "----------"},
      {12, "abcd", "---abcd---"},
      {12, "abcde", "--abcde---"},        // the fraction of the pad is dropped
      {12, "abcdefghij", "abcdefghij"},   // exactly width - 2
      {12, "abcdefghijk", "abcdefghij"},  // one longer loses its last character
      {5, "a very long title", "a v"},
  };
  for (const TitleCase& tc : cases) {
    SCOPED_TRACE(::testing::Message() << tc.width << " '" << tc.title << "'");
    Window w = fx.ui.OpenWindow(0, 0, 3, tc.width);
    fx.ui.SetWindowTitle(w, tc.title);
    fx.ui.ShowWindow(w);
    std::string line = TextAt(fx.video, 0, 1, tc.width - 2);
    for (char& ch : line) {
      // Where plain char is signed, 0xC4 is negative and would not equal the constant, hence the
      // cast.
      if (static_cast<unsigned char>(ch) == 0xC4) ch = '-';
    }
    EXPECT_EQ(line, tc.topLine);
    EXPECT_EQ(CharAt(fx.video, 0, 0), 0xDA);
    EXPECT_EQ(CharAt(fx.video, tc.width - 1, 0), 0xBF);
    fx.ui.CloseWindow(w);
  }
  Window wide = fx.ui.OpenWindow(0, 0, 3, 80);
  // The colour is set before the title text here, so the title must pick up the stored attribute
  // when it is drawn. It starts at column 1 + (78 - 40) / 2 = 20.
  fx.ui.SetWindowColors(wide, 1, 4, 6, 8);
  fx.ui.SetWindowTitle(wide, "1234567890123456789012345678901234567890");
  fx.ui.ShowWindow(wide);
  EXPECT_EQ(TextAt(fx.video, 0, 20, 59), "1234567890123456789012345678901234567890");
  EXPECT_TRUE(AttrSpan(fx.video, 0, 20, 59, 0x4E));
  EXPECT_TRUE(AttrSpan(fx.video, 0, 1, 19, 15));
  EXPECT_TRUE(AttrSpan(fx.video, 0, 60, 78, 15));
  EXPECT_EQ(CharAt(fx.video, 19, 0), 0xC4);
  EXPECT_EQ(CharAt(fx.video, 60, 0), 0xC4);
}

struct StyleCase {
  int style;
  uint8_t topLeft, topRight, bottomRight, bottomLeft, vertical, horizontal;
};

TEST_F(WindowTest, TheSevenFrameStyles) {
  const StyleCase cases[] = {
      {0, 0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4}, {1, 0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},
      {2, 0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4}, {3, 0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},
      {4, 0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4}, {5, 0xCB, 0xCB, 0xBC, 0xC8, 0xBA, 0xCD},
      {6, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
  };
  // Four rows by five columns at (2, 1) put the right side at column 6 and the bottom line at row
  // 4.
  Window w = fx.ui.OpenWindow(2, 1, 4, 5);
  fx.ui.SetWindowColors(w, 0, 4, 14, 0);
  fx.ui.ShowWindow(w);
  for (const StyleCase& sc : cases) {
    SCOPED_TRACE(sc.style);
    // The window stays shown throughout, so each call has to replace every frame piece the
    // previous style left on the screen.
    fx.ui.SetWindowBorder(w, sc.style);
    EXPECT_EQ(CharAt(fx.video, 2, 1), sc.topLeft);
    EXPECT_EQ(CharAt(fx.video, 6, 1), sc.topRight);
    EXPECT_EQ(CharAt(fx.video, 6, 4), sc.bottomRight);
    EXPECT_EQ(CharAt(fx.video, 2, 4), sc.bottomLeft);
    for (int r = 2; r <= 3; ++r) {
      EXPECT_EQ(CharAt(fx.video, 2, r), sc.vertical);
      EXPECT_EQ(CharAt(fx.video, 6, r), sc.vertical);
    }
    for (int c = 3; c <= 5; ++c) {
      EXPECT_EQ(CharAt(fx.video, c, 1), sc.horizontal);
      EXPECT_EQ(CharAt(fx.video, c, 4), sc.horizontal);
    }
    EXPECT_TRUE(AttrSpan(fx.video, 1, 2, 6, 0x4E));  // style 6 too: blanks in the frame colour
    EXPECT_TRUE(AttrSpan(fx.video, 4, 2, 6, 0x4E));
  }
}

TEST_F(WindowTest, NullHandleStandsForTheNewestWindow) {
  fx.ui.SetWindowBorder(nullptr, 2);  // no window open: nothing happens
  EXPECT_EQ(fx.ui.LastOpenWindow(), nullptr);
  Window a = fx.ui.OpenWindow(0, 0, 3, 10);
  Window b = fx.ui.OpenWindow(0, 5, 3, 10);
  // Null resolves to B, the window opened last, although neither window is shown yet.
  fx.ui.SetWindowBorder(nullptr, 2);
  EXPECT_EQ(b->frameStyle, 2);
  EXPECT_EQ(a->frameStyle, 0);
  fx.ui.ShowWindow(nullptr);
  EXPECT_TRUE(b->visible);
  EXPECT_FALSE(a->visible);
  fx.ui.CloseWindow(nullptr);
  // With B gone, A must be both ends of the list, so null would now name A.
  EXPECT_EQ(fx.ui.LastOpenWindow(), a);
  EXPECT_EQ(fx.ui.FirstOpenWindow(), a);
}

TEST_F(WindowTest, AHandleOfNoOpenWindowChangesNothing) {
  Window open = fx.ui.OpenWindow(0, 0, 5, 20);
  fx.ui.ShowWindow(open);
  // The pattern goes over the open window too, so a call that wrongly fell back to the newest
  // window would show up as a changed cell.
  test::FillPattern(fx.video);
  const auto before = fx.video.cells;
  // A record that was never opened.
  WindowRecord stray{};
  // A real 3 by 3 buffer of zeros gives stray drawing somewhere to land, where the loop below can
  // detect it.
  stray.saveBuffer.reset(new uint16_t[3 * 3]());
  stray.title = "";
  stray.width = stray.height = 3;
  stray.attr[0] = stray.attr[1] = stray.attr[3] = stray.attr[4] = 15;
  const int16_t frameStyle = stray.frameStyle, cursorCol = stray.cursorCol, textAttr = stray.attr[3];
  fx.ui.ShowWindow(&stray);
  fx.ui.SetWindowBorder(&stray, 3);
  fx.ui.SetWindowColors(&stray, 4, 1, 7, 0);
  fx.ui.SetWindowTitle(&stray, "x");
  fx.ui.ClearWindow(&stray);
  // Three line ends would run past the single interior row, so an accepted text would have to
  // scroll as well.
  fx.ui.WindowPuts(&stray, "text\n\n\n");
  fx.ui.WindowPrintf(&stray, "%d", 5);
  fx.ui.WindowGoto(&stray, 1, 1);
  fx.ui.PaintSelectionRow(&stray, 0x70);
  fx.ui.ScrollWindowUp(&stray);
  fx.ui.HideWindow(&stray);
  fx.ui.CloseWindow(&stray);
  EXPECT_EQ(fx.video.cells, before);
  EXPECT_EQ(stray.frameStyle, frameStyle);
  EXPECT_EQ(stray.cursorCol, cursorCol);
  EXPECT_EQ(stray.attr[3], textAttr);
  for (int i = 0; i < 3 * 3; ++i) EXPECT_EQ(stray.saveBuffer[i], 0);
  EXPECT_EQ(fx.ui.FirstOpenWindow(), open);
  EXPECT_EQ(fx.ui.LastOpenWindow(), open);
  EXPECT_EQ(open->frameStyle, 0);
}

}  // namespace
}  // namespace qz
