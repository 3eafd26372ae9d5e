// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstddef>
#include <new>

#include "platform/terminal/screen_size.h"
#include "ui/ui.h"

namespace qz {

namespace {

// Draws overlapping text windows, giving each one a buffer that changes meaning: while a window is
// hidden it holds the window's own picture, and while it is shown it holds the cells beneath.
// Windows are linked in order of opening, later ones above. GetCell and PutCell pick the window's
// own buffer, the buffer of a window above, or the screen, so drawing works the same in each
// state. Showing and hiding exchange buffer and displayed cells, and changes of border, title or
// colour end in a redraw.
const char kEmptyTitle[] = "";

// Six pieces per style: top left, top right, bottom right, bottom left,
// vertical side, horizontal side.
constexpr uint16_t FrameStyles[7][6] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4}, {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD}, {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD}, {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4}, {0xCB, 0xCB, 0xBC, 0xC8, 0xBA, 0xCD},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};
enum { TopLeft, TopRight, BottomRight, BottomLeft, Vertical, Horizontal };

bool Covers(const WindowRecord* w, int x, int y) {
  return w->col <= x && x <= w->col + w->width - 1 && w->row <= y && y <= w->row + w->height - 1;
}

// The save-buffer cell of the nearest shown window above `w` that covers
// screen cell (x, y), or null when the screen itself shows it.
uint16_t* CoveringCell(WindowRecord* w, int x, int y) {
  // The nearest shown window counts: if two lie over the cell, the lower one's buffer holds the
  // cell of `w`, the upper one's that of the lower window. Hidden windows are skipped because
  // their buffers hold their own picture.
  for (WindowRecord* above = w->next.get(); above != nullptr; above = above->next.get()) {
    if (above->visible && Covers(above, x, y)) {
      return &above->saveBuffer[(y - above->row) * above->width + (x - above->col)];
    }
  }
  return nullptr;
}

// A style outside 0 to 6 is drawn as style 0, so the stored value need not be checked elsewhere.
uint16_t FramePiece(const WindowRecord* w, int piece) {
  int style = w->frameStyle;
  if (style < 0 || style > 6) style = 0;
  return FrameStyles[style][piece];
}

}  // namespace

// Closing lowers lastWindow to the previous window, which ends the loop once the list is empty.
Ui::~Ui() {
  while (WindowRecord* w = lastWindow) CloseWindow(w);
}

WindowRecord* Ui::FirstOpenWindow() { return firstWindow.get(); }
WindowRecord* Ui::LastOpenWindow() { return lastWindow; }

WindowRecord* Ui::FindWindow(Window w) {
  if (w == nullptr) return lastWindow;
  // The handle is compared but not dereferenced, so one that is no longer in the list yields null.
  for (WindowRecord* p = firstWindow.get(); p != nullptr; p = p->next.get()) {
    if (p == w) return p;
  }
  return nullptr;
}

// Column and row count from the window's top left corner, frame included, and must lie inside the
// window, as neither is checked.
uint16_t Ui::GetCell(WindowRecord* w, int c, int r) {
  if (!w->visible) return w->saveBuffer[r * w->width + c];
  const int x = w->col + c;
  const int y = w->row + r;
  if (uint16_t* cell = CoveringCell(w, x, y)) return *cell;
  return ReadScreenCell(x, y);
}

void Ui::PutCell(WindowRecord* w, int c, int r, int ch, int attribute) {
  // The attribute fills the high byte and the character the low one: 'A' (0x41) in attribute 15
  // gives 0x0F41.
  const auto cell = static_cast<uint16_t>((attribute & 0xFF) << 8 | (ch & 0xFF));
  if (!w->visible) {
    w->saveBuffer[r * w->width + c] = cell;
    return;
  }
  const int x = w->col + c;
  const int y = w->row + r;
  if (uint16_t* covered = CoveringCell(w, x, y)) {
    *covered = cell;
    return;
  }
  WriteScreenCell(x, y, cell);
}

Window Ui::OpenWindow(int col, int row, int height, int width) {
  std::unique_ptr<WindowRecord> owned(new (std::nothrow) WindowRecord{});
  if (owned == nullptr) return nullptr;
  WindowRecord* w = owned.get();
  w->title = kEmptyTitle;
  w->cursorRow = w->cursorCol = 0;
  w->selectionRow = 1;
  w->frameStyle = 0;
  // Sizes below 3 x 3 are enlarged so that an interior always exists.
  if (height > kScreenRows) height = kScreenRows;
  if (width > kScreenCols) width = kScreenCols;
  if (height < 3) height = 3;
  if (width < 3) width = 3;
  w->height = static_cast<int16_t>(height);
  w->width = static_cast<int16_t>(width);
  // Moves the window left or up until it fits: if the screen had 80 columns, width 30 at column 60
  // would start at 50.
  int c = col < kScreenCols - width ? col : kScreenCols - width;
  int r = row < kScreenRows - height ? row : kScreenRows - height;
  w->col = static_cast<int16_t>(c < 0 ? 0 : c);
  w->row = static_cast<int16_t>(r < 0 ? 0 : r);
  w->attr[kFrameAttr] = 15;
  w->attr[kTitleAttr] = 15;
  w->attr[kHighlightAttr] = 112;
  w->attr[kTextAttr] = 15;
  w->attr[kAppliedTextAttr] = 15;
  w->saveBuffer.reset(new (std::nothrow) uint16_t[static_cast<size_t>(width * height)]());
  // Nothing is linked yet, so returning here frees the record and leaves the list as it was.
  if (w->saveBuffer == nullptr) return nullptr;
  w->prev = lastWindow;
  (lastWindow != nullptr ? lastWindow->next : firstWindow) = std::move(owned);
  lastWindow = w;
  // Must follow the linking, since ClearWindow looks the handle up in the list. The window is
  // still hidden, so both drawing calls fill its buffer.
  ClearWindow(w);
  DrawFrame(w);
  return w;
}

// Needs `visible` to be true: otherwise GetCell and PutCell would address the window's own buffer
// and nothing would change. Hence ShowWindow sets the flag before the swap and HideWindow clears
// it after.
void Ui::SwapWindow(WindowRecord* w) {
  int k = 0;
  for (int r = 0; r < w->height; ++r) {
    for (int c = 0; c < w->width; ++c, ++k) {
      const uint16_t t = w->saveBuffer[k];
      w->saveBuffer[k] = GetCell(w, c, r);
      PutCell(w, c, r, t & 0xFF, t >> 8);
    }
  }
}

void Ui::ShowWindow(Window handle) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr || w->visible) return;
  w->visible = true;
  SwapWindow(w);
}

void Ui::HideWindow(Window handle) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr || !w->visible) return;
  SwapWindow(w);
  w->visible = false;
}

void Ui::CloseWindow(Window handle) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  // Done while the window is still linked, because restoring the cells beneath needs the lookup
  // and the windows above it.
  HideWindow(w);
  // The link to the window owns it: taken out of the list, it is freed here.
  std::unique_ptr<WindowRecord>& link = w->prev != nullptr ? w->prev->next : firstWindow;
  // Keeps the record alive to the end of the method, as the lines below still read its links.
  const std::unique_ptr<WindowRecord> closed = std::move(link);
  link = std::move(w->next);
  if (link != nullptr) link->prev = w->prev;
  if (lastWindow == w) lastWindow = w->prev;
}

void Ui::SetWindowBorder(Window handle, int style) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  w->frameStyle = static_cast<int16_t>(style);
  RedrawWindow(w);
}

void Ui::SetWindowTitle(Window handle, const char* text) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  // Only the pointer is kept, so the text must outlive its use by the window: each redraw reads it
  // again.
  w->title = text != nullptr ? text : kEmptyTitle;
  RedrawWindow(w);
}

void Ui::SetWindowColors(Window handle, int element, int background, int foreground, int extraBits) {
  if (GetVideoMode() == 7 || MonoDisplay) {
    auto blackOrGrey = [](int c) { return c == color::Black || c == color::LightGrey; };
    // A refused pair leaves the colours unchanged and skips the redraw.
    if (!blackOrGrey(background) || !blackOrGrey(foreground)) return;
  }
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  // Red behind bright Brown gives 4 * 16 | 6 | 8 = 78.
  const auto a = static_cast<int16_t>((background * 16 | foreground | extraBits) & 0xFF);
  if (element == kAllElements) {
    // The applied text attribute is left alone, since RedrawWindow needs the old value to
    // recognise text cells.
    w->attr[kTextAttr] = w->attr[kHighlightAttr] = w->attr[kTitleAttr] = w->attr[kFrameAttr] = a;
  } else if (element >= kFrameAttr && element <= kTextAttr) {
    w->attr[element] = a;
  }
  RedrawWindow(w);
}

void Ui::RedrawWindow(WindowRecord* w) {
  for (int r = 1; r <= w->height - 2; ++r) {
    for (int c = 1; c <= w->width - 2; ++c) {
      const uint16_t cell = GetCell(w, c, r);
      // A cell still in the applied text attribute is text; any other counts as highlight. After
      // text changes from 15 to 49, 0x0F41 becomes 0x3141.
      const int attribute = (cell >> 8) == w->attr[kAppliedTextAttr] ? w->attr[kTextAttr] : w->attr[kHighlightAttr];
      PutCell(w, c, r, cell & 0xFF, attribute);
    }
  }
  DrawFrame(w);
  w->attr[kAppliedTextAttr] = w->attr[kTextAttr];
}

void Ui::DrawFrame(WindowRecord* w) {
  const int frame = w->attr[kFrameAttr];
  const int last = w->width - 1;
  PutCell(w, 0, 0, FramePiece(w, TopLeft), frame);

  const char* title = w->title;
  int n = 0;
  while (title[n] != '\0') ++n;
  // Centres the title: width 20 and 5 characters give (18 - 5) / 2 = 6 pieces on the left, 7 on
  // the right. A title wider than the interior starts at column 1 and is cut before the corner.
  const int pad = n > w->width - 2 ? 0 : (w->width - 2 - n) / 2;
  int c = 1;
  for (; c <= pad; ++c) PutCell(w, c, 0, FramePiece(w, Horizontal), frame);
  for (int i = 0; title[i] != '\0' && c < last; ++i, ++c) {
    PutCell(w, c, 0, static_cast<unsigned char>(title[i]), w->attr[kTitleAttr]);
  }
  for (; c <= w->width - 2; ++c) PutCell(w, c, 0, FramePiece(w, Horizontal), frame);
  PutCell(w, last, 0, FramePiece(w, TopRight), frame);

  for (int r = 1; r <= w->height - 2; ++r) {
    PutCell(w, 0, r, FramePiece(w, Vertical), frame);
    PutCell(w, last, r, FramePiece(w, Vertical), frame);
  }
  const int bottom = w->height - 1;
  PutCell(w, 0, bottom, FramePiece(w, BottomLeft), frame);
  for (c = 1; c <= w->width - 2; ++c) PutCell(w, c, bottom, FramePiece(w, Horizontal), frame);
  PutCell(w, last, bottom, FramePiece(w, BottomRight), frame);
}

void Ui::ClearWindow(Window handle) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  for (int r = 1; r <= w->height - 2; ++r) {
    for (int c = 1; c <= w->width - 2; ++c) PutCell(w, c, r, ' ', w->attr[kTextAttr]);
  }
}

void Ui::StyleDialogWindow(Window w, int border, const char* title) {
  SetWindowBorder(w, border);
  SetWindowColors(w, kAllElements, color::Cyan, color::Blue, 0);
  // Comes after kAllElements, which would overwrite the title's colours.
  SetWindowColors(w, kTitleAttr, color::Red, color::Brown, color::Bright);
  if (title != nullptr) SetWindowTitle(w, title);
}

void Ui::StylePageWindow(Window w, const char* title) {
  SetWindowBorder(w, 2);
  SetWindowColors(w, kAllElements, color::Blue, color::LightGrey, 0);
  if (title != nullptr) SetWindowTitle(w, title);
}

}  // namespace qz
