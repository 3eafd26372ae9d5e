// Turns the 80 x 25 text screen into ANSI terminal output: CP437 glyphs as
// UTF-8, PC attributes as SGR, only the cells that changed.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/screen_size.h"

namespace qz {

struct TerminalCaps {
  enum class Colour { Mono, Eight, Sixteen };
  Colour colour = Colour::Sixteen;  // Eight: bright foreground as bold (Linux console, 8-colour TERMs)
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
std::string RenderFrame(const Frame* before, const Frame& after, const TerminalCaps& caps);

std::string EnterFullScreenSequence();  // alternate screen, autowrap off, clear, hide cursor
std::string LeaveFullScreenSequence();  // reset attributes, autowrap on, cursor shown, leave alternate screen

}  // namespace qz
