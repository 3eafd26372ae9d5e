// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the 80 x 25 text screen into ANSI terminal output: CP437 glyphs as
// UTF-8 (or, for a terminal that is not UTF-8, as 7-bit ASCII with DEC line
// drawing), PC attributes as SGR, only the cells that changed.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/screen_size.h"

namespace qz {

struct TerminalCaps {
  enum class Colour { Mono, Eight, Sixteen };
  Colour colour = Colour::Sixteen;  // Eight: bright foreground as bold (Linux console, 8-colour TERMs)
  // false: the terminal's character set is not UTF-8 and it is sent nothing
  // above 7 bits; frames are drawn with the DEC special graphics set.
  bool utf8 = true;
};

// The capabilities a terminal is taken to have from TERM, COLORTERM and
// whether NO_COLOR is set. Either string may be null.
TerminalCaps CapsFromEnvironment(const char* term, const char* colorterm, bool noColor);

struct Frame {
  std::array<uint16_t, kScreenCols * kScreenRows> cells{};  // same layout as VideoMemory::cells
  int cursorCol = 0;
  int cursorRow = 0;  // row >= 25 (or col >= 80) = hidden cursor
};

// Bytes that bring a terminal that shows `before` to `after`. before == nullptr means the
// terminal content is unknown: full repaint. Only changed cells are sent otherwise.
// Nothing is assumed about the terminal's current colours (the first cell sent
// sets them in full); the terminal cursor is taken to stand at the cursor of
// `before` when that one is visible. The output holds no control byte but ESC.
// Without UTF-8 every byte is 7-bit; the line-drawing set is in force for the
// frame glyphs alone, the ASCII set for every other character and at the end.
// Only the top `rows` rows (1 to kScreenRows) are drawn: a shorter terminal shows
// rows 0 to rows - 1, and a cursor below them counts as hidden.
std::string RenderFrame(const Frame* before, const Frame& after, const TerminalCaps& caps, int rows = kScreenRows);

// Alternate screen, autowrap off, clear, hide cursor (and the ASCII set, for
// a terminal that is not UTF-8).
std::string EnterFullScreenSequence(const TerminalCaps& caps = {});
// Reset attributes (and the ASCII set), autowrap on, cursor shown, leave the
// alternate screen.
std::string LeaveFullScreenSequence(const TerminalCaps& caps = {});

}  // namespace qz
