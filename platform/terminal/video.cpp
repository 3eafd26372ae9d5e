// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/video.h"

namespace qz {

// Keeps a text screen as 16-bit cells, the attribute in the high byte and the character in the low
// one. WriteText adds console output to the transcript and draws it at the cursor, calling
// ScrollUp when the cursor runs off the bottom; bells are only counted.
void VideoMemory::Fill(uint8_t ch, uint8_t attr) { cells.fill(static_cast<uint16_t>(attr << 8 | ch)); }

void VideoMemory::ScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= kScreenRows) bottom = kScreenRows - 1;
  if (right >= kScreenCols) right = kScreenCols - 1;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // A count of 0 or less, or above the height, blanks the whole window.
  if (lines <= 0 || lines > height) lines = height;
  const uint16_t blank = static_cast<uint16_t>(attr << 8 | 0x20);
  // Top to bottom, since each row is copied from one below it that must still be unchanged.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      At(c, r) = (r + lines <= bottom) ? At(c, r + lines) : blank;
    }
  }
}

void VideoMemory::WriteText(std::string_view text) {
  transcript.append(text);
  for (unsigned char ch : text) {
    switch (ch) {
      case '\n':
        cursorCol = 0;
        ++cursorRow;
        break;
      case '\r':
        cursorCol = 0;
        break;
      case '\a':
        ++bellsPending;
        break;
      case '\b':
        if (cursorCol > 0) --cursorCol;
        break;
      default:
        if (cursorRow >= kScreenRows) cursorRow = kScreenRows;
        // The wrap waits for the next printable character, so a newline after text that exactly
        // fills a row moves down one row, not two.
        if (cursorCol >= kScreenCols) {
          cursorCol = 0;
          ++cursorRow;
        }
        if (cursorRow >= kScreenRows) {
          ScrollUp(1, 0x07, 0, 0, kScreenRows - 1, kScreenCols - 1);
          cursorRow = kScreenRows - 1;
        }
        At(cursorCol, cursorRow) = static_cast<uint16_t>((At(cursorCol, cursorRow) & 0xFF00) | ch);
        ++cursorCol;
        break;
    }
    // A newline on the last row scrolls at once, unlike a wrap.
    if (ch == '\n' && cursorRow >= kScreenRows) {
      ScrollUp(1, 0x07, 0, 0, kScreenRows - 1, kScreenCols - 1);
      cursorRow = kScreenRows - 1;
    }
  }
}

std::string VideoMemory::RowText(int row) const {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s.push_back(static_cast<char>(At(c, row) & 0xFF));
  return s;
}

}  // namespace qz
