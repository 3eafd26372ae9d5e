// SPDX-License-Identifier: GPL-2.0-or-later
// A window: a framed rectangle of the screen over a saved background, one
// of the stack of open windows a Ui keeps (ui/ui.h).
#pragma once
#include <cstdint>
#include <memory>

namespace qz {

// The parts of a window's look, as SetWindowColors takes them and as
// WindowRecord::attr holds them; kAllElements sets frame, title, highlight
// and text at once.
enum WindowElement : int {
  kFrameAttr = 0,
  kTitleAttr = 1,
  kHighlightAttr = 2,
  kTextAttr = 3,
  kAllElements = 4,
};
// WindowRecord::attr beyond the elements: the text attribute the interior
// was last drawn in.
inline constexpr int kAppliedTextAttr = kTextAttr + 1;
inline constexpr int kWindowAttrs = kAppliedTextAttr + 1;

// The colours of the PC's text attributes.
namespace color {
inline constexpr int Black = 0;
inline constexpr int Blue = 1;
inline constexpr int Cyan = 3;
inline constexpr int Red = 4;
inline constexpr int Magenta = 5;
inline constexpr int Brown = 6;  // bright: yellow
inline constexpr int LightGrey = 7;
inline constexpr int Bright = 8;  // the intensity bit of a foreground
}  // namespace color

// The record a window handle names. The Ui that opened it owns it (through
// the list of open windows) and frees it, with its save buffer, on closing.
struct WindowRecord {
  bool visible = false;
  std::unique_ptr<uint16_t[]> saveBuffer;  // width x height cells
  const char* title;
  int16_t col, row;
  int16_t width, height;
  int16_t cursorRow;
  int16_t selectionRow;
  int16_t cursorCol;
  int16_t frameStyle;
  int16_t attr[kWindowAttrs];          // by WindowElement: frame, title, highlight, text, applied text
  std::unique_ptr<WindowRecord> next;  // the window opened after this one, above it
  WindowRecord* prev = nullptr;        // the one opened before it
};

// A window handle, which does not own the window; null stands for the
// window opened last.
using Window = WindowRecord*;

}  // namespace qz
