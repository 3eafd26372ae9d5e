// SPDX-License-Identifier: GPL-2.0-or-later
// Text-mode video memory: 80 x 25 cells (CP437 character in the low byte,
// PC attribute in the high byte), the hardware cursor and the video mode.
// The terminal renderer shows it; tests read it directly.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/screen_size.h"

namespace qz {

class VideoMemory {
 public:
  std::array<uint16_t, kScreenCols * kScreenRows> cells{};
  int cursorCol = 0;
  int cursorRow = 0;
  int mode = 3;  // 3 colour text, 7 monochrome

  VideoMemory() { Fill(0x20, 0x07); }

  uint16_t At(int col, int row) const { return cells[static_cast<size_t>(row * kScreenCols + col)]; }
  uint16_t& At(int col, int row) { return cells[static_cast<size_t>(row * kScreenCols + col)]; }
  void Fill(uint8_t ch, uint8_t attr);
  // BIOS scroll-up of a rectangle by `lines` (0 blanks it), filling with `attr`.
  void ScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right);
  // Teletype output of plain console text at the cursor (DOS text mode:
  // "\n" is a new line, "\r" column 0, "\a" the bell, "\b" back one column).
  void WriteText(std::string_view text);
  // The characters of one row, as CP437 bytes (for tests and transcripts).
  std::string RowText(int row) const;

  // Console text written since the last full clear, kept so that it can be
  // shown on the normal terminal screen when the program leaves full screen.
  std::string transcript;
  // Set when the bell was rung; the terminal sends it and clears the flag.
  int bellsPending = 0;
};

}  // namespace qz
