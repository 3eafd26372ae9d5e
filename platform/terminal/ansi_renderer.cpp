// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/ansi_renderer.h"

#include <algorithm>
#include <string_view>

#include "platform/terminal/cp437.h"

namespace qz {
namespace {

constexpr std::string_view kCsi = "\x1b[";

// The SGR state a cell is shown in.
struct Look {
  uint8_t fg = 0;  // 30-37 or 90-97; 0: the terminal's own colour
  uint8_t bg = 0;  // 40-47; 0: the terminal's own colour
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};

// A glyph as the terminal is sent it: a CP437 code for a UTF-8 terminal,
// else an ASCII character, or kLineSet plus a character of the line-drawing set.
constexpr uint16_t kLineSet = 0x100;

// What a cell looks like on the terminal.
struct Shown {
  uint16_t glyph = ' ';
  Look look;
};

uint16_t GlyphFor(uint8_t ch, bool utf8) {
  if (ch == 0x00 || ch == 0xFF) return ' ';
  if (utf8) return ch;
  if (const char line = Cp437ToDecGraphics(ch)) return static_cast<uint16_t>(kLineSet | static_cast<uint8_t>(line));
  return static_cast<uint8_t>(Cp437ToAscii(ch));
}

// PC colour order is blue-green-red from bit 0, ANSI order red-green-blue.
constexpr int AnsiColour(int pc) { return (pc & 1) << 2 | (pc & 2) | (pc >> 2 & 1); }

// Blanks look the same whatever their foreground and intensity.
constexpr Look BlankLook(Look l) {
  l.fg = 0;
  l.bold = false;
  return l;
}

bool Fits(const Look& current, const Shown& s) {
  return s.glyph == ' ' ? BlankLook(current) == BlankLook(s.look) : current == s.look;
}

Shown Appearance(uint16_t cell, const TerminalCaps& caps) {
  const TerminalCaps::Colour colour = caps.colour;
  const uint8_t ch = static_cast<uint8_t>(cell & 0xFF);
  const int attr = cell >> 8;
  const int fg = attr & 0x0F;
  const int bg = attr >> 4 & 7;
  Shown s;
  s.glyph = GlyphFor(ch, caps.utf8);
  s.look.blink = (attr & 0x80) != 0;
  if (colour == TerminalCaps::Colour::Mono) {
    // The rules of the monochrome adapter: black on black hides the text,
    // black on grey is reverse video, blue on black is underlined.
    if ((fg & 7) == 0 && bg == 0) return Shown{};
    if ((fg & 7) == 0 && bg == 7) s.look.reverse = true;
    if ((fg & 7) == 1 && bg == 0) s.look.underline = true;
    s.look.bold = (fg & 8) != 0;
  } else {
    const bool bright = (fg & 8) != 0;
    const bool sixteen = colour == TerminalCaps::Colour::Sixteen;
    s.look.fg = static_cast<uint8_t>((bright && sixteen ? 90 : 30) + AnsiColour(fg & 7));
    s.look.bold = bright && !sixteen;
    s.look.bg = static_cast<uint8_t>(40 + AnsiColour(bg));
  }
  return s;
}

bool SameOnScreen(const Shown& a, const Shown& b) { return a.glyph == b.glyph && Fits(a.look, b); }

int Digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

std::string FullSgr(const Look& l) {
  std::string s(kCsi);
  s += '0';
  if (l.bold) s += ";1";
  if (l.underline) s += ";4";
  if (l.blink) s += ";5";
  if (l.reverse) s += ";7";
  if (l.fg) s += ';' + std::to_string(l.fg);
  if (l.bg) s += ';' + std::to_string(l.bg);
  s += 'm';
  return s;
}

std::string ChangeSgr(const Look& from, const Look& to) {
  std::string params;
  auto add = [&params](int p) {
    if (!params.empty()) params += ';';
    params += std::to_string(p);
  };
  if (from.bold != to.bold) add(to.bold ? 1 : 22);
  if (from.underline != to.underline) add(to.underline ? 4 : 24);
  if (from.blink != to.blink) add(to.blink ? 5 : 25);
  if (from.reverse != to.reverse) add(to.reverse ? 7 : 27);
  if (from.fg != to.fg) add(to.fg ? to.fg : 39);
  if (from.bg != to.bg) add(to.bg ? to.bg : 49);
  return std::string(kCsi) + params + 'm';
}

// The output under construction and what the terminal is known to show.
class Painter {
 public:
  Painter(const Frame& after, const TerminalCaps& caps, int rows) : after_(after), utf8_(caps.utf8), rows_(rows) {}

  void Cell(int col, int row, const Shown& s) {
    MoveTo(col, row);
    if (!lookKnown_ || !Fits(look_, s)) SetLook(s.look);
    Glyph(s.glyph);
    // With autowrap off the cursor stays on the last column; do not count on it.
    col_ = col + 1;
    posKnown_ = col_ < kScreenCols;
  }

  bool Visible(const Frame& f) const {
    return f.cursorCol >= 0 && f.cursorCol < kScreenCols && f.cursorRow >= 0 && f.cursorRow < rows_;
  }

  void Cursor(const Frame* before) {
    auto visible = [this](const Frame& f) { return Visible(f); };
    const bool wasVisible = before != nullptr && visible(*before);
    if (visible(after_)) {
      if (!posKnown_ || col_ != after_.cursorCol || row_ != after_.cursorRow) {
        Cup(after_.cursorCol, after_.cursorRow);
      }
      if (!wasVisible) out_ += "\x1b[?25h";
    } else if (before == nullptr || wasVisible) {
      out_ += "\x1b[?25l";
    }
  }

  // Where the terminal cursor stands before the first cell: at a visible
  // cursor of the frame it shows, else unknown.
  void AssumeCursor(int col, int row) {
    posKnown_ = true;
    col_ = col;
    row_ = row;
  }

  // The output; a terminal left in the line-drawing set is put back to ASCII.
  std::string Take() {
    UseSet(Set::Ascii);
    return std::move(out_);
  }

 private:
  enum class Set { Ascii, Lines };

  void Glyph(uint16_t glyph) {
    if (utf8_) {
      out_ += Cp437Glyph(static_cast<uint8_t>(glyph));
      return;
    }
    // Only the frame glyphs are sent in the line-drawing set: terminals differ
    // in what else it replaces (the Linux console, tmux and others also turn
    // "+,-.0" into arrows and a block), so every other character goes in ASCII.
    UseSet(glyph & kLineSet ? Set::Lines : Set::Ascii);
    out_ += static_cast<char>(glyph & 0xFF);
  }

  void UseSet(Set set) {
    if (set_ == set) return;
    out_ += set == Set::Lines ? "\x1b(0" : "\x1b(B";
    set_ = set;
  }

  void SetLook(const Look& l) {
    std::string full = FullSgr(l);
    if (lookKnown_) {
      std::string change = ChangeSgr(look_, l);
      if (change.size() < full.size()) full = std::move(change);
    }
    out_ += full;
    look_ = l;
    lookKnown_ = true;
  }

  void Cup(int col, int row) {
    out_ += kCsi;
    if (row != 0 || col != 0) AppendNumber(out_, row + 1);
    if (col != 0) {
      out_ += ';';
      AppendNumber(out_, col + 1);
    }
    out_ += 'H';
    AssumeCursor(col, row);
  }

  // Gets to a cell with cursor forward when that is shorter than a cursor position.
  void MoveTo(int col, int row) {
    if (posKnown_ && row_ == row && col_ == col) return;
    if (posKnown_ && row_ == row && col_ < col) {
      const int gap = col - col_;
      const int cufCost = 3 + (gap > 1 ? Digits(gap) : 0);
      const int cupCost = 3 + Digits(row + 1) + 1 + Digits(col + 1);
      if (cufCost < cupCost) {
        out_ += kCsi;
        if (gap > 1) AppendNumber(out_, gap);
        out_ += 'C';
        col_ = col;
        return;
      }
    }
    Cup(col, row);
  }

  const Frame& after_;
  const bool utf8_;
  const int rows_;
  Set set_ = Set::Ascii;  // the terminal's set between frames
  std::string out_;
  bool posKnown_ = false;
  int col_ = 0;
  int row_ = 0;
  bool lookKnown_ = false;
  Look look_;
};

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// "8color" as a word of its own ("xterm-8color"), not the tail of "88color".
bool SaysEightColours(std::string_view t) {
  for (size_t at = t.find("8color"); at != std::string_view::npos; at = t.find("8color", at + 1)) {
    if (at == 0 || t[at - 1] < '0' || t[at - 1] > '9') return true;
  }
  return false;
}

}  // namespace

TerminalCaps CapsFromEnvironment(const char* term, const char* colorterm, bool noColor) {
  using Colour = TerminalCaps::Colour;
  const std::string_view t = term ? term : "";
  const bool colourTerm = colorterm != nullptr && *colorterm != '\0';
  auto caps = [](Colour c) {
    TerminalCaps k;
    k.colour = c;
    return k;
  };
  if (noColor || t == "dumb") return caps(Colour::Mono);
  // terminfo names ending in -m or -mono are the monochrome forms.
  if (t.ends_with("-m") || Contains(t, "-mono")) return caps(Colour::Mono);
  if (t.starts_with("linux") || t.starts_with("cons25")) return caps(Colour::Eight);
  // COLORTERM is set by emulators that do colour whatever TERM claims.
  if (colourTerm) return caps(Colour::Sixteen);
  // DEC VT100, VT220 and their kin show no colour.
  if (t.size() > 2 && t.starts_with("vt") && t[2] >= '0' && t[2] <= '9') return caps(Colour::Mono);
  if (SaysEightColours(t) || t.starts_with("ansi")) return caps(Colour::Eight);
  return caps(Colour::Sixteen);
}

std::string RenderFrame(const Frame* before, const Frame& after, const TerminalCaps& caps, int rows) {
  rows = std::clamp(rows, 1, kScreenRows);
  Painter p(after, caps, rows);
  if (before != nullptr && p.Visible(*before)) p.AssumeCursor(before->cursorCol, before->cursorRow);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const size_t i = static_cast<size_t>(row * kScreenCols + col);
      const Shown s = Appearance(after.cells[i], caps);
      if (before != nullptr && SameOnScreen(Appearance(before->cells[i], caps), s)) continue;
      p.Cell(col, row, s);
    }
  }
  p.Cursor(before);
  return p.Take();
}

std::string EnterFullScreenSequence(const TerminalCaps& caps) {
  return std::string("\x1b[?1049h\x1b[?7l\x1b[0m") + (caps.utf8 ? "" : "\x1b(B") + "\x1b[2J\x1b[H\x1b[?25l";
}

std::string LeaveFullScreenSequence(const TerminalCaps& caps) {
  return std::string("\x1b[0m") + (caps.utf8 ? "" : "\x1b(B") + "\x1b[?7h\x1b[?25h\x1b[?1049l";
}

}  // namespace qz
