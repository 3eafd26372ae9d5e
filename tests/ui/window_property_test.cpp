// SPDX-License-Identifier: GPL-2.0-or-later
// Random sequences of window operations checked, after every step, against a
// small model of what a person would see: each shown window's own image
// painted in list order over the start screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using Cells = std::array<uint16_t, kScreenCols * kScreenRows>;

// Top left, top right, bottom right, bottom left, vertical, horizontal.
constexpr uint8_t kPieces[7][6] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4}, {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD}, {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD}, {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4}, {0xCB, 0xCB, 0xBC, 0xC8, 0xBA, 0xCD},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

// Titles live for the whole test, as window titles must.
const char* const kTitles[] = {
    "",
    "T",
    " Help ",
    " QZ-9100 Hardware Diagnostic Test  V1.00",
    "An odd-length title",
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890123456789",
};

// The video memory's layout: attribute in the high byte, character in the low one. Cell(' ', 15)
// is 0x0F20. The masks keep a wide or negative value out of the other byte.
uint16_t Cell(int ch, int attr) { return static_cast<uint16_t>((attr & 0xFF) << 8 | (ch & 0xFF)); }

// The expected state of one window. Its image is kept up to date while hidden, as the ui's own
// cells are expected to be, and reaches the expected screen just when shown. Image coordinates
// count the frame; the text cursor counts from the first interior cell, so text position (x, y) is
// image cell (x + 1, y + 1).
struct ModelWindow {
  // The ui's record, held for calls and comparisons and not owned here; the entry is erased when
  // the window is closed.
  WindowRecord* handle = nullptr;
  int col = 0, row = 0, width = 0, height = 0;
  bool shown = false;
  std::vector<uint16_t> image;
  const char* title = "";
  int style = 0;
  // In order: frame, title, selection bar, text, and the text attribute as of the last Redraw. The
  // last one lets Redraw tell text cells from bar cells after the text colour has changed.
  int attr[5] = {15, 15, 112, 15, 15};
  int x = 0, y = 0;  // text cursor
  int selection = 1;

  uint16_t& At(int c, int r) { return image[static_cast<size_t>(r * width + c)]; }

  void DrawFrame() {
    const uint8_t* p = kPieces[style];
    for (int c = 0; c < width; ++c) {
      At(c, 0) = Cell(p[5], attr[0]);
      At(c, height - 1) = Cell(p[5], attr[0]);
    }
    // The sides run over the corner cells as well, so the corners must be drawn after them, and
    // the title after the top edge.
    for (int r = 0; r < height; ++r) {
      At(0, r) = Cell(p[4], attr[0]);
      At(width - 1, r) = Cell(p[4], attr[0]);
    }
    At(0, 0) = Cell(p[0], attr[0]);
    At(width - 1, 0) = Cell(p[1], attr[0]);
    At(width - 1, height - 1) = Cell(p[2], attr[0]);
    At(0, height - 1) = Cell(p[3], attr[0]);
    const std::string t = title;
    const int inner = width - 2;
    const int n = static_cast<int>(t.size());
    // In a window 12 wide the inner width is 10, and a title of 4 characters starts at column 1 +
    // 3 = 4. A title too long starts at column 1 and is cut at the inner width, which leaves the
    // right corner standing.
    const int start = 1 + (n > inner ? 0 : (inner - n) / 2);
    for (int i = 0; i < n && start + i <= inner; ++i) {
      At(start + i, 0) = Cell(static_cast<unsigned char>(t[static_cast<size_t>(i)]), attr[1]);
    }
  }

  void Redraw() {
    for (int r = 1; r < height - 1; ++r) {
      for (int c = 1; c < width - 1; ++c) {
        const uint16_t v = At(c, r);
        // Characters stay and attributes are chosen anew. With the text colour changed from 15 to
        // 31, a cell 0x0F41 becomes 0x1F41, while a cell of any other attribute counts as part of
        // the bar and takes its colour.
        At(c, r) = Cell(v & 0xFF, (v >> 8) == attr[4] ? attr[3] : attr[2]);
      }
    }
    DrawFrame();
    // Comes after the loop, which still needs the old text attribute to know the text cells.
    attr[4] = attr[3];
  }

  // Blanks the interior and leaves the text cursor where it is, so the next Check holds the ui to
  // the same.
  void Clear() {
    for (int r = 1; r < height - 1; ++r) {
      for (int c = 1; c < width - 1; ++c) At(c, r) = Cell(' ', attr[3]);
    }
  }

  void Scroll() {
    // From the top down, so each row is copied before it is overwritten. At height 3 there is
    // nothing to copy and the one text row is just blanked.
    for (int r = 1; r < height - 2; ++r) {
      for (int c = 1; c < width - 1; ++c) At(c, r) = At(c, r + 1);
    }
    for (int c = 1; c < width - 1; ++c) At(c, height - 2) = Cell(' ', attr[3]);
  }

  void PutChar(unsigned char ch) {
    // The last text column. The cursor may stand one past it, where further characters and tabs
    // are dropped until a newline: lines do not wrap.
    const int lastX = width - 3;
    if (ch == '\n') {
      // On the last text row the text moves up instead of the cursor moving down.
      if (y == height - 3) {
        Scroll();
      } else {
        ++y;
      }
      x = 0;
    } else if (ch == '\t') {
      // A tab writes blanks up to the next multiple of 4, at least one if there is room: from x =
      // 5 it fills 5, 6 and 7 and stops at 8. The right edge ends it sooner.
      while (x <= lastX) {
        At(x + 1, y + 1) = Cell(' ', attr[3]);
        ++x;
        if (x % 4 == 0) break;
      }
    } else if (x <= lastX) {
      At(x + 1, y + 1) = Cell(ch, attr[3]);
      ++x;
    }
  }

  void Print(const std::string& text) {
    for (char ch : text) PutChar(static_cast<unsigned char>(ch));
  }
};

struct Config {
  uint32_t seed;
  bool mono;      // option "/BW"
  int videoMode;  // 3 colour, 7 monochrome adapter
};

// googletest finds this by its name and the namespace of Config, and prints a failing case's
// parameters with it.
void PrintTo(const Config& c, std::ostream* os) {
  *os << "seed " << c.seed << (c.mono ? ", /BW" : "") << ", video mode " << c.videoMode;
}

// Step makes one random call on the ui and the same change in the model; Check then compares the
// two. Both use fatal assertions, which end just the function they stand in, so the test body asks
// after each call whether to stop.
class WindowPropertyTest : public ::testing::TestWithParam<Config> {
 protected:
  test::UiFixture fx;
  // The one source of chance, which makes a seed repeat its run. A draw added or moved changes
  // whatever follows it for every seed.
  std::mt19937 rng;
  Cells start{};
  std::vector<ModelWindow> model;  // in list order
  std::string lastOp;

  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool Chance(int percent) { return Rand(1, 100) <= percent; }

  // The expected rule for colours on a monochrome display: both parts must be 0 or 7, or the whole
  // change is dropped. So 7 with 0 is taken and 7 with 15 refused, while a colour display refuses
  // nothing.
  bool Refused(int background, int foreground) const {
    const Config& cfg = GetParam();
    if (!cfg.mono && cfg.videoMode != 7) return false;
    const bool bgOk = background == 0 || background == 7;
    const bool fgOk = foreground == 0 || foreground == 7;
    return !(bgOk && fgOk);
  }

  // A handle for an operation: now and then null (the newest window).
  size_t PickIndex() { return static_cast<size_t>(Rand(0, static_cast<int>(model.size()) - 1)); }
  // Gives the handle for the ui and, through `target`, the model window it should act on. With
  // null these differ: the ui gets no handle and the model the last window. The target is null
  // when no window is open. It points into the vector, so it holds until the next insertion or
  // removal.
  WindowRecord* PickHandle(ModelWindow** target) {
    if (model.empty() || Chance(15)) {
      *target = model.empty() ? nullptr : &model.back();
      return nullptr;
    }
    ModelWindow& m = model[PickIndex()];
    *target = &m;
    return m.handle;
  }

  std::string RandomText(int maxLen) {
    std::string s;
    const int len = Rand(0, maxLen);
    for (int i = 0; i < len; ++i) {
      const int kind = Rand(1, 100);
      if (kind <= 8) {
        s.push_back('\n');
      } else if (kind <= 13) {
        s.push_back('\t');
      } else if (kind <= 18) {
        // From 1, as the text reaches the ui as a C string: a 0 would end it there while the model
        // printed on.
        s.push_back(static_cast<char>(Rand(1, 255)));
      } else {
        s.push_back(static_cast<char>(Rand('A', 'z')));
      }
    }
    return s;
  }

  Cells Composite() {
    // Later windows overwrite earlier ones, so the end of the list is on top.
    Cells out = start;
    for (ModelWindow& m : model) {
      if (!m.shown) continue;
      for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) {
          out[static_cast<size_t>((m.row + r) * kScreenCols + m.col + c)] = m.At(c, r);
        }
      }
    }
    return out;
  }

  // An operation whose condition fails falls through to the next range that fits: a 5 with seven
  // windows open becomes a show, and a 35 with a single window prints instead of closing it. With
  // no window open, 90 and above do nothing.
  void Step() {
    const int op = Rand(0, 99);
    ModelWindow* m = nullptr;
    if (op < 10 && model.size() < 7) {
      // Positions and sizes reach past the screen on purpose, to try the fitting that the model
      // repeats below.
      int col = Rand(-5, 85), row = Rand(-3, 27);
      int height = Chance(10) ? Rand(20, 30) : Rand(3, 14);
      int width = Chance(10) ? Rand(60, 100) : Rand(3, 40);
      WindowRecord* h = fx.ui.OpenWindow(col, row, height, width);
      lastOp = "open " + std::to_string(col) + "," + std::to_string(row) + " " + std::to_string(height) + "x" +
               std::to_string(width);
      ASSERT_NE(h, nullptr);
      ModelWindow w;
      w.handle = h;
      // The size is cut first, since the position depends on it: column 85 with width 40 moves to
      // 40, and width 100 becomes 80 and forces column 0. Composite relies on this to stay inside
      // the screen.
      w.height = std::min(height, 25);
      w.width = std::min(width, 80);
      w.col = std::max(0, std::min(col, 80 - w.width));
      w.row = std::max(0, std::min(row, 25 - w.height));
      w.image.assign(static_cast<size_t>(w.width * w.height), 0);
      w.Clear();
      w.DrawFrame();
      model.push_back(w);
    } else if (op < 22) {
      WindowRecord* h = PickHandle(&m);
      lastOp = "show";
      fx.ui.ShowWindow(h);
      if (m) m->shown = true;
    } else if (op < 32) {
      WindowRecord* h = PickHandle(&m);
      lastOp = "hide";
      fx.ui.HideWindow(h);
      if (m) m->shown = false;
    } else if (op < 38 && model.size() > 1) {
      WindowRecord* h = PickHandle(&m);
      lastOp = "close";
      fx.ui.CloseWindow(h);
      // The pointer's distance from the start gives the index; after the erase it must not be
      // used.
      if (m) model.erase(model.begin() + (m - model.data()));
    } else if (op < 55) {
      WindowRecord* h = PickHandle(&m);
      const int how = Rand(0, 3);
      if (how == 0) {
        const int n = Rand(-100000, 100000);
        lastOp = "printf %d";
        fx.ui.WindowPrintf(h, "%d", n);
        if (m) m->Print(std::to_string(n));
      } else if (how == 1) {
        const char* t = kTitles[Rand(0, 5)];
        lastOp = "printf field";
        fx.ui.WindowPrintf(h, " %-10.10s ", t);
        // A blank, ten characters padded or cut, and a blank: 12 and the ending 0 fit in 16.
        char expect[16];
        std::snprintf(expect, sizeof expect, " %-10.10s ", t);
        if (m) m->Print(expect);
      } else if (how == 2) {
        const std::string text = RandomText(140);
        lastOp = "printf %s";
        fx.ui.WindowPrintf(h, "%s", text.c_str());
        if (m) m->Print(text.substr(0, 99));  // the format buffer holds 99 characters
      } else {
        std::string text = RandomText(60);
        // Up to 30 newlines, more than the 23 text rows of the tallest window, so the whole text
        // may scroll out.
        if (Chance(30)) text += std::string(static_cast<size_t>(Rand(1, 30)), '\n');
        text += "100%d%s";  // printed as it stands
        lastOp = "puts";
        fx.ui.WindowPuts(h, text.c_str());
        if (m) m->Print(text);
      }
    } else if (op < 63) {
      WindowRecord* h = PickHandle(&m);
      const int x = Rand(-2, 80), y = Rand(-2, 25);
      lastOp = "goto " + std::to_string(x) + "," + std::to_string(y);
      // Kept because a position outside the text area, or a call with no window open, must leave
      // the screen's cursor where it was.
      const int oldCol = fx.video.cursorCol, oldRow = fx.video.cursorRow;
      fx.ui.WindowGoto(h, x, y);
      if (m && x >= 0 && x <= m->width - 3 && y >= 0 && y <= m->height - 3) {
        m->x = x;
        m->y = y;
        EXPECT_EQ(fx.video.cursorCol, m->col + x + 1) << lastOp;
        EXPECT_EQ(fx.video.cursorRow, m->row + y + 1) << lastOp;
      } else {
        EXPECT_EQ(fx.video.cursorCol, oldCol) << lastOp;
        EXPECT_EQ(fx.video.cursorRow, oldRow) << lastOp;
      }
    } else if (op < 75) {
      WindowRecord* h = PickHandle(&m);
      const int element = Rand(0, 4);
      // Drawn towards 0 and 7, so that the monochrome runs see enough changes accepted as well as
      // refused.
      const int bg = Chance(40) ? (Chance(50) ? 0 : 7) : Rand(0, 7);
      const int fg = Chance(40) ? (Chance(50) ? 0 : 7) : Rand(0, 15);
      const int extra = Chance(70) ? 0 : (Chance(50) ? 8 : 0x80);
      lastOp = "colors " + std::to_string(element) + " " + std::to_string(bg) + " " + std::to_string(fg);
      fx.ui.SetWindowColors(h, element, bg, fg, extra);
      if (m && !Refused(bg, fg)) {
        // Background 1, foreground 14 and extra 0x80 give 16 + 14 + 128 = 158, or 0x9E.
        const int a = (bg * 16 | fg | extra) & 0xFF;
        // Element 4 stands for the first four at once. The fifth entry is left to Redraw, which
        // needs its old value.
        if (element == 4) {
          for (int i = 0; i < 4; ++i) m->attr[i] = a;
        } else {
          m->attr[element] = a;
        }
        m->Redraw();
      }
    } else if (op < 81) {
      WindowRecord* h = PickHandle(&m);
      const int style = Rand(0, 6);
      lastOp = "border " + std::to_string(style);
      fx.ui.SetWindowBorder(h, style);
      if (m) {
        m->style = style;
        m->Redraw();
      }
    } else if (op < 87) {
      WindowRecord* h = PickHandle(&m);
      const char* t = kTitles[Rand(0, 5)];
      lastOp = std::string("title '") + t + "'";
      fx.ui.SetWindowTitle(h, t);
      if (m) {
        m->title = t;
        m->Redraw();
      }
    } else if (op < 90) {
      WindowRecord* h = PickHandle(&m);
      lastOp = "clear";
      fx.ui.ClearWindow(h);
      if (m) m->Clear();
    } else if (op < 96 && !model.empty()) {
      // The list selector's highlight bar on some interior row.
      ModelWindow& w = model[PickIndex()];
      w.selection = Rand(1, w.height - 2);
      // The call below takes no row, so the row is put in the ui's record first.
      w.handle->selectionRow = static_cast<int16_t>(w.selection);
      const int a = Chance(50) ? w.attr[2] : Rand(0, 255);
      lastOp = "paint row " + std::to_string(w.selection);
      fx.ui.PaintSelectionRow(w.handle, a);
      // The bar changes attributes alone. A later Redraw then gives these cells the bar's colour,
      // unless the painted attribute equals the text's.
      for (int c = 1; c < w.width - 1; ++c) w.At(c, w.selection) = Cell(w.At(c, w.selection) & 0xFF, a);
    } else if (!model.empty()) {
      // Enough newlines to scroll, then a marker line.
      WindowRecord* h = PickHandle(&m);
      const std::string text = std::string(static_cast<size_t>(Rand(1, 12)), '\n') + RandomText(20);
      lastOp = "scroll";
      fx.ui.WindowPuts(h, text.c_str());
      if (m) m->Print(text);
    }
  }

  void Check(int step) {
    const Cells expect = Composite();
    // The screen is compared first, then the list and each window's own cells, so an error in a
    // hidden or covered window is found too. Cell 85 is reported as column 5, row 1.
    for (size_t i = 0; i < expect.size(); ++i) {
      if (fx.video.cells[i] != expect[i]) {
        FAIL() << "step " << step << " (" << lastOp << "): screen cell (" << i % 80 << ", " << i / 80 << ") is 0x"
               << std::hex << fx.video.cells[i] << ", model 0x" << expect[i];
      }
    }
    WindowRecord* p = fx.ui.FirstOpenWindow();
    for (ModelWindow& m : model) {
      // Comes before any use of p: a list shorter than the model gives null here and stops the
      // walk.
      ASSERT_EQ(p, m.handle) << "step " << step << ": list order";
      ASSERT_EQ(p->visible, m.shown) << "step " << step;
      ASSERT_EQ(p->col, m.col);
      ASSERT_EQ(p->row, m.row);
      ASSERT_EQ(p->width, m.width);
      ASSERT_EQ(p->height, m.height);
      ASSERT_EQ(p->cursorCol, m.x) << "step " << step << " (" << lastOp << ")";
      ASSERT_EQ(p->cursorRow, m.y) << "step " << step << " (" << lastOp << ")";
      for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) {
          if (fx.ui.GetCell(p, c, r) != m.At(c, r)) {
            FAIL() << "step " << step << " (" << lastOp << "): window cell (" << c << ", " << r << ") is 0x" << std::hex
                   << fx.ui.GetCell(p, c, r) << ", model 0x" << m.At(c, r);
          }
        }
      }
      p = p->next.get();
    }
    // Null after the model's last window means that the ui's list has no window more.
    ASSERT_EQ(p, nullptr);
    ASSERT_EQ(fx.ui.LastOpenWindow(), model.empty() ? nullptr : model.back().handle);
  }
};

TEST_P(WindowPropertyTest, RandomOperationsMatchTheModelAndCloseBackToTheStartScreen) {
  const Config cfg = GetParam();
  // Seeded before the first draw, which already fills the screen below.
  rng.seed(cfg.seed);
  fx.ui.MonoDisplay = cfg.mono;
  fx.video.mode = cfg.videoMode;
  // Random cells make a wrongly restored part of the screen stand out, as blanks would not.
  for (auto& cell : fx.video.cells) cell = static_cast<uint16_t>(Rand(0, 0xFFFF));
  start = fx.video.cells;

  // Operations on the null handle with no window open do nothing.
  ModelWindow* none = nullptr;
  ASSERT_EQ(PickHandle(&none), nullptr);
  fx.ui.ShowWindow(nullptr);
  fx.ui.WindowPuts(nullptr, "text");
  fx.ui.SetWindowBorder(nullptr, 2);
  fx.ui.ScrollWindowUp(nullptr);
  Check(0);
  if (HasFatalFailure()) return;

  for (int step = 1; step <= 700; ++step) {
    Step();
    if (HasFatalFailure()) return;
    Check(step);
    if (HasFatalFailure()) return;
  }
  // Closes in random order, so windows are also taken from under others.
  while (!model.empty()) {
    const size_t i = PickIndex();
    lastOp = "final close";
    fx.ui.CloseWindow(model[i].handle);
    model.erase(model.begin() + static_cast<long>(i));
    Check(-1);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(fx.video.cells, start);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowPropertyTest,
                         ::testing::Values(Config{1, false, 3}, Config{2, false, 3}, Config{3, false, 3},
                                           Config{4, false, 3}, Config{5, true, 3}, Config{6, false, 7}),
                         [](const ::testing::TestParamInfo<Config>& info) {
                           // Test names may hold just letters, digits and underscores: the last
                           // two are seed5_bw and seed6_mode7, the two cases in which colours can
                           // be refused.
                           return "seed" + std::to_string(info.param.seed) + (info.param.mono ? "_bw" : "") +
                                  (info.param.videoMode == 7 ? "_mode7" : "");
                         });

}  // namespace
}  // namespace qz
