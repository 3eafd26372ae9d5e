// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdarg>
#include <cstdio>

#include "ui/ui.h"

namespace qz {

// The window cursor counts interior cells from 0 while PutCell counts from the frame, hence the +
// 1 below. After the last column x stays at lastCol + 1 and further characters are dropped,
// without wrapping, until a newline or WindowGoto.
void Ui::PutChar(WindowRecord* w, int ch) {
  int x = w->cursorCol;
  int y = w->cursorRow;
  const int lastCol = w->width - 3;
  if (ch == '\n') {
    // On the last interior row the text moves up instead of the cursor moving down.
    if (y == w->height - 3) {
      ScrollWindowUp(w);
    } else {
      ++y;
    }
    x = 0;
  } else if (ch == '\t') {
    if (x <= lastCol) {
      // Writes at least one blank and stops at the next multiple of 4 or the right edge: from x =
      // 5 it writes three blanks and ends at 8.
      do {
        PutCell(w, x + 1, y + 1, ' ', w->attr[kTextAttr]);
        ++x;
      } while (x % 4 != 0 && x <= lastCol);
    }
  } else if (x <= lastCol) {
    PutCell(w, x + 1, y + 1, ch, w->attr[kTextAttr]);
    ++x;
  }
  w->cursorCol = static_cast<int16_t>(x);
  w->cursorRow = static_cast<int16_t>(y);
}

void Ui::PutText(WindowRecord* w, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) PutChar(w, static_cast<unsigned char>(*p));
}

void Ui::WindowPutChar(Window handle, int ch) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  PutChar(w, ch & 0xFF);
}

void Ui::WindowPrintf(Window handle, const char* format, ...) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  // One call prints at most 99 characters; a longer result is cut there.
  char buffer[100];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  PutText(w, buffer);
}

void Ui::WindowPuts(Window handle, const char* text) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr || text == nullptr) return;
  PutText(w, text);
}

void Ui::WindowGoto(Window handle, int x, int y) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  // A position outside the interior is ignored as a whole; both cursors stay where they were.
  if (x < 0 || x > w->width - 3 || y < 0 || y > w->height - 3) return;
  w->cursorCol = static_cast<int16_t>(x);
  w->cursorRow = static_cast<int16_t>(y);
  SetCursor(w->col + x + 1, w->row + y + 1);
}

void Ui::ScrollWindowUp(Window handle) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  // The direct screen scroll is used only for the newest window, since cells covered by a later
  // one live in that window's save buffer. A window 3 rows high has a single text row, which the
  // code below just blanks.
  if (w->visible && w->next == nullptr && w->height > 3) {
    ScrollScreenUp(static_cast<uint8_t>(w->attr[kTextAttr]), w->row + 1, w->col + 1, w->row + w->height - 2,
                   w->col + w->width - 2);
    return;
  }
  // Goes from top to bottom, so each row is copied up before it is overwritten itself.
  for (int r = 2; r <= w->height - 2; ++r) {
    for (int c = 1; c <= w->width - 2; ++c) {
      const uint16_t cell = GetCell(w, c, r);
      PutCell(w, c, r - 1, cell & 0xFF, cell >> 8);
    }
  }
  for (int c = 1; c <= w->width - 2; ++c) PutCell(w, c, w->height - 2, ' ', w->attr[kTextAttr]);
}

void Ui::PaintSelectionRow(Window handle, int attribute) {
  WindowRecord* w = FindWindow(handle);
  if (w == nullptr) return;
  for (int c = 1; c <= w->width - 2; ++c) {
    const uint16_t cell = GetCell(w, c, w->selectionRow);
    // Only the colour changes; the character is written back as read.
    PutCell(w, c, w->selectionRow, cell & 0xFF, attribute);
  }
}

}  // namespace qz
