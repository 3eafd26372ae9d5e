// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/ansi_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"

namespace qz {
namespace {

using Colour = TerminalCaps::Colour;

TerminalCaps Caps(Colour c, bool utf8 = true) {
  TerminalCaps k;
  k.colour = c;
  k.utf8 = utf8;
  return k;
}

// The single lines that the DEC special graphics set draws for 'j' to 'x'.
std::optional<std::string> DecLine(char c) {
  // Tests also build their expected glyphs from this table and dereference the result unchecked,
  // so each letter that Cp437ToDecGraphics can give needs a case here.
  switch (c) {
    case 'j':
      return "┘";
    case 'k':
      return "┐";
    case 'l':
      return "┌";
    case 'm':
      return "└";
    case 'n':
      return "┼";
    case 'q':
      return "─";
    case 't':
      return "├";
    case 'u':
      return "┤";
    case 'v':
      return "┴";
    case 'w':
      return "┬";
    case 'x':
      return "│";
    default:
      return std::nullopt;
  }
}

// What the Linux console shows for the other characters its line-drawing set
// replaces (the VT100 special graphics of 0x5F-0x7E and its own arrows and
// block); tmux and other emulators replace a like set. Characters not in it
// print as in ASCII.
std::optional<std::string> ConsoleGraphic(char c) {
  // With the line set on, an 'a' shows as a shaded block and a '0' as a full one, while 'A' is
  // unchanged. That is how text sent before switching back to ASCII shows up as a wrong glyph.
  if (std::optional<std::string> line = DecLine(c)) return line;
  static const std::pair<char, const char*> kOthers[] = {
      {'+', "→"}, {',', "←"}, {'-', "↑"}, {'.', "↓"}, {'0', "█"}, {'_', "\u00A0"}, {'`', "◆"}, {'a', "▒"}, {'b', "␉"},
      {'c', "␌"}, {'d', "␍"}, {'e', "␊"}, {'f', "°"}, {'g', "±"}, {'h', "░"},      {'i', "␋"}, {'o', "⎺"}, {'p', "⎻"},
      {'r', "⎼"}, {'s', "⎽"}, {'y', "≤"}, {'z', "≥"}, {'{', "π"}, {'|', "≠"},      {'}', "£"}, {'~', "·"}};
  for (const auto& [from, to] : kOthers) {
    if (from == c) return std::string(to);
  }
  return std::nullopt;
}

// fg and bg hold the SGR parameter itself, such as 37 or 97 for a foreground and 44 for a
// background. The test tables fill this by position, so the field order matters: {97, 40, false,
// false, true} means blink.
struct Sgr {
  int fg = 0;  // 0: the terminal's own
  int bg = 0;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const Sgr&) const = default;
};

// Lets a failed comparison print readable attributes instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Sgr& s) {
  return os << "{fg " << s.fg << " bg " << s.bg << (s.bold ? " bold" : "") << (s.underline ? " underline" : "")
            << (s.blink ? " blink" : "") << (s.reverse ? " reverse" : "") << "}";
}

// The glyph is a string because one UTF-8 character takes up to four bytes.
struct TermCell {
  std::string glyph = " ";
  Sgr sgr;
};

// The part of a VT100/xterm that the renderer relies on, `rows` rows high,
// with the Linux console's line-drawing set. Anything else it is sent (raw
// control bytes, unknown sequences) fails the test.
class MiniTerminal {
 public:
  explicit MiniTerminal(int rows = 25) : rows(rows) {}
  int rows;
  // Storage is 25 rows whatever `rows` says, so a test with a 24-row terminal can still read row
  // 24 and find it blank.
  std::vector<TermCell> cells = std::vector<TermCell>(80 * 25);
  bool lineSet = false;   // G0 is the DEC special graphics set
  int setSwitches = 0;    // character set designations in the last Apply
  // Holds row * 80 + col. Being a set, it counts a cell once even if it is printed twice.
  std::set<int> written;  // cells printed into since the last Apply
  int col = 0, row = 0;
  bool cursorVisible = true;
  bool autowrap = true;
  // Counts over the terminal's whole life; Apply does not reset it.
  int scrolls = 0;
  int sgrCount = 0;  // SGR sequences in the last Apply
  int showCount = 0, hideCount = 0;

  // Feeds output to the terminal. The counters and `written` start anew with each call, while
  // cells, colours, cursor, modes and character set carry over, as on a real terminal between two
  // writes.
  void Apply(std::string_view out) {
    written.clear();
    sgrCount = showCount = hideCount = setSwitches = 0;
    for (size_t i = 0; i < out.size();) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1B) {
        i = Escape(out, i);
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "raw control byte " << int{b} << " at " << i;
        ++i;
      } else if (const auto graphic = lineSet ? ConsoleGraphic(static_cast<char>(b)) : std::nullopt) {
        Print(*graphic);
        ++i;
      } else {
        // The lead byte alone gives the length: below 0x80 one byte, 0xC2 two, 0xE2 three, 0xF0
        // four. One character fills one cell.
        const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        Print(std::string(out.substr(i, n)));
        i += n;
      }
    }
  }

  const TermCell& At(int c, int r) const { return cells[static_cast<size_t>(r * 80 + c)]; }

 private:
  // Set after a glyph is printed in column 79 with autowrap on. The cursor stays there, and the
  // wrap happens only if another glyph follows.
  bool pendingWrap_ = false;
  Sgr sgr_;

  void Print(const std::string& glyph) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      col = 0;
      // Wrapping off the bottom row drops the first 80 cells and appends 80 blank ones. The tests
      // expect `scrolls` to stay 0, so this marks a renderer error.
      if (++row == rows) {
        ++scrolls;
        cells.erase(cells.begin(), cells.begin() + 80);
        cells.resize(80 * 25);
        row = rows - 1;
      }
    }
    cells[static_cast<size_t>(row * 80 + col)] = {glyph, sgr_};
    written.insert(row * 80 + col);
    // In column 79 with autowrap off the cursor stays put, and a further glyph overwrites the same
    // cell.
    if (col < 79) {
      ++col;
    } else if (autowrap) {
      pendingWrap_ = true;
    }
  }

  // Handles the sequence starting at i and returns the index after it. Malformed input also
  // returns an index beyond i, so Apply reports the failure and still comes to an end.
  size_t Escape(std::string_view out, size_t i) {
    // A character set designation is three bytes long: ESC ( 0 turns line drawing on and ESC ( B
    // turns it off. It returns early and so leaves a pending wrap alone.
    if (i + 2 < out.size() && out[i + 1] == '(') {
      if (out[i + 2] == '0' || out[i + 2] == 'B') {
        lineSet = out[i + 2] == '0';
        ++setSwitches;
      } else {
        ADD_FAILURE() << "G0 set " << out[i + 2];
      }
      return i + 3;
    }
    if (i + 1 >= out.size() || out[i + 1] != '[') {
      ADD_FAILURE() << "not a CSI sequence at " << i;
      return i + 1;
    }
    size_t j = i + 2;
    const bool priv = j < out.size() && out[j] == '?';
    if (priv) ++j;
    // Starts with one 0, so a missing parameter reads as 0: "H" alone gives {0}, "8;6H" gives {8,
    // 6} and ";5H" gives {0, 5}.
    std::vector<int> params{0};
    bool any = false;
    for (; j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';'); ++j) {
      if (out[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (out[j] - '0');
        any = true;
      }
    }
    if (j >= out.size()) {
      ADD_FAILURE() << "unfinished sequence at " << i;
      return j;
    }
    const char final = out[j];
    // Changing colours keeps a pending wrap; a sequence with another final byte cancels it.
    pendingWrap_ = pendingWrap_ && final == 'm';
    if (priv && (final == 'h' || final == 'l')) {
      const bool on = final == 'h';
      // The model has one screen, so switching to the alternate screen and back (1049) is accepted
      // and has no effect on the cells.
      switch (params[0]) {
        case 25:
          cursorVisible = on;
          (on ? showCount : hideCount)++;
          break;
        case 7:
          autowrap = on;
          break;
        case 1049:
          break;
        default:
          ADD_FAILURE() << "private mode " << params[0];
      }
    } else if (priv) {
      ADD_FAILURE() << "private sequence ending " << final;
    } else if (final == 'H') {
      // Positions on the wire count from 1, and 0 or a missing value means 1: "8;6H" goes to row
      // 7, column 5, and a bare "H" to the top left.
      row = (params[0] ? params[0] : 1) - 1;
      col = (params.size() > 1 && params[1] ? params[1] : 1) - 1;
      EXPECT_TRUE(row >= 0 && row < rows && col >= 0 && col < 80) << "CUP out of the screen";
    } else if (final == 'C') {
      // Moves right by at least one column and stops at the edge. The cells passed over are not
      // printed, so they do not enter `written`.
      col = std::min(79, col + (params[0] ? params[0] : 1));
    } else if (final == 'J' && params[0] == 2) {
      // Clearing resets the cells to the terminal's own colours and leaves the cursor where it is.
      for (auto& c : cells) c = TermCell{};
    } else if (final == 'm') {
      // Counts sequences, not parameters: "0;37;44m" is one. A bare "m" means the same as "0m", a
      // full reset.
      ++sgrCount;
      if (!any) params = {0};
      for (int p : params) Sgr1(p);
    } else {
      ADD_FAILURE() << "unexpected sequence ending " << final;
    }
    return j + 1;
  }

  // Applies one parameter to the state that later glyphs are printed with. Extended colours (38,
  // 48) and bright backgrounds (100 to 107) are not accepted, so a renderer that starts to use
  // them fails here until they are added.
  void Sgr1(int p) {
    if (p == 0)
      sgr_ = Sgr{};
    else if (p == 1)
      sgr_.bold = true;
    else if (p == 22)
      sgr_.bold = false;
    else if (p == 4)
      sgr_.underline = true;
    else if (p == 24)
      sgr_.underline = false;
    else if (p == 5)
      sgr_.blink = true;
    else if (p == 25)
      sgr_.blink = false;
    else if (p == 7)
      sgr_.reverse = true;
    else if (p == 27)
      sgr_.reverse = false;
    else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97) || p == 39)
      sgr_.fg = p == 39 ? 0 : p;
    else if ((p >= 40 && p <= 47) || p == 49)
      sgr_.bg = p == 49 ? 0 : p;
    else
      ADD_FAILURE() << "SGR " << p;
  }
};

// A cell holds the attribute in its high byte and the character in its low byte: ' ' in 0x17 is
// 0x1720. Row 50 is below the screen, so the cursor counts as hidden unless a test places it.
Frame Filled(uint8_t ch, uint8_t attr) {
  Frame f;
  f.cells.fill(static_cast<uint16_t>(attr << 8 | ch));
  f.cursorCol = 0;
  f.cursorRow = 50;
  return f;
}

// Writes CP437 bytes from the given cell on. There is no clipping: text that passes column 79 goes
// on in the next row.
void Put(Frame& f, int col, int row, std::string_view text, uint8_t attr) {
  for (char c : text) {
    // Without the cast to uint8_t, a byte such as 0xC9 could be a negative char, and its sign bits
    // would overwrite the attribute.
    f.cells[static_cast<size_t>(row * 80 + col++)] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(c));
  }
}

// A terminal that has been through full-screen entry and shows `f`.
MiniTerminal Showing(const Frame& f, Colour c, bool utf8 = true) {
  // Entry comes first because it turns autowrap off and clears the screen. The null previous frame
  // then asks for a full repaint, so `written` and the counters of the result describe that
  // repaint alone.
  MiniTerminal t;
  t.Apply(EnterFullScreenSequence(Caps(c, utf8)));
  t.Apply(RenderFrame(nullptr, f, Caps(c, utf8)));
  return t;
}

// Blanks look alike whatever their foreground and intensity.
bool LooksAlike(const TermCell& a, const TermCell& b) {
  if (a.glyph != b.glyph) return false;
  if (a.glyph != " ") return a.sgr == b.sgr;
  // Only foreground and bold are levelled for a blank. Background, reverse, underline and blink
  // still count, since they can be seen without a glyph.
  Sgr x = a.sgr, y = b.sgr;
  x.fg = y.fg = 0;
  x.bold = y.bold = false;
  return x == y;
}

// Mono drops colour as such: 0x17 looks like 0x07, 0x70 turns into reverse, and 0x01 and 0x09 into
// underline. Bit 7 of the attribute is blink for each kind of terminal.
TEST(AnsiRenderer, AttributesMapToSgr) {
  struct Case {
    Colour caps;
    uint8_t attr;
    Sgr want;
    // The screen is filled with 'A'. Black on black in mono has no colours to hide the letter, so
    // a blank is expected in its place.
    const char* glyph = "A";
  };
  // Traced for 0x4E: the foreground's low bits are 6 (110), which swap to 3 (011), and the
  // intensity bit makes it bright: 93. Background 4 (100) becomes 1, so 41. With eight colours the
  // same attribute is 33 plus bold.
  const Case cases[] = {
      // PC colours in ANSI order: bits 0 and 2 swap.
      {Colour::Sixteen, 0x07, {37, 40}},
      {Colour::Sixteen, 0x01, {34, 40}},
      {Colour::Sixteen, 0x02, {32, 40}},
      {Colour::Sixteen, 0x03, {36, 40}},
      {Colour::Sixteen, 0x04, {31, 40}},
      {Colour::Sixteen, 0x05, {35, 40}},
      {Colour::Sixteen, 0x06, {33, 40}},
      {Colour::Sixteen, 0x0F, {97, 40}},
      {Colour::Sixteen, 0x0E, {93, 40}},
      {Colour::Sixteen, 0x09, {94, 40}},
      {Colour::Sixteen, 0x08, {90, 40}},
      {Colour::Sixteen, 0x17, {37, 44}},
      {Colour::Sixteen, 0x30, {30, 46}},
      {Colour::Sixteen, 0x4E, {93, 41}},
      {Colour::Sixteen, 0x51, {34, 45}},
      {Colour::Sixteen, 0x60, {30, 43}},
      {Colour::Sixteen, 0x70, {30, 47}},
      {Colour::Sixteen, 0x8F, {97, 40, false, false, true}},
      {Colour::Sixteen, 0xF1, {34, 47, false, false, true}},
      {Colour::Eight, 0x07, {37, 40}},
      {Colour::Eight, 0x0F, {37, 40, true}},
      {Colour::Eight, 0x4E, {33, 41, true}},
      {Colour::Eight, 0x17, {37, 44}},
      {Colour::Eight, 0x9C, {31, 44, true, false, true}},
      {Colour::Eight, 0x03, {36, 40}},
      {Colour::Mono, 0x07, {}},
      {Colour::Mono, 0x17, {}},
      {Colour::Mono, 0x0F, {0, 0, true}},
      {Colour::Mono, 0x70, {0, 0, false, false, false, true}},
      {Colour::Mono, 0x78, {0, 0, true, false, false, true}},
      {Colour::Mono, 0xF0, {0, 0, false, false, true, true}},
      {Colour::Mono, 0x01, {0, 0, false, true}},
      {Colour::Mono, 0x09, {0, 0, true, true}},
      {Colour::Mono, 0x87, {0, 0, false, false, true}},
      {Colour::Mono, 0x00, {}, " "},  // black on black: invisible
      {Colour::Mono, 0x08, {}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "caps " << static_cast<int>(c.caps) << " attr 0x" << std::hex << int{c.attr});
    const MiniTerminal t = Showing(Filled('A', c.attr), c.caps);
    EXPECT_EQ(t.At(0, 0).sgr, c.want);
    EXPECT_EQ(t.At(0, 0).glyph, c.glyph);
    // The far corner shows that the attribute lasts over the whole repaint.
    EXPECT_EQ(t.At(79, 24).sgr, c.want);
  }
}

TEST(AnsiRenderer, EveryCodeShowsAsItsGlyphAndNoRawControlByte) {
  for (Colour caps : {Colour::Sixteen, Colour::Eight, Colour::Mono}) {
    Frame f = Filled(' ', 0x07);
    // The last code lands on cell 255 * 7 = 1785, so all 256 fit into 2000 cells with blanks
    // between them.
    for (int code = 0; code < 256; ++code) {
      // Varying attributes too, so that every SGR form appears between glyphs.
      f.cells[static_cast<size_t>(code * 7)] = static_cast<uint16_t>((code ^ 0x5A) << 8 | code);
    }
    const std::string out = RenderFrame(nullptr, f, Caps(caps));
    for (size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<unsigned char>(out[i]);
      // Escape is allowed here because it starts sequences. A raw 0x1B sent for character code
      // 0x1B would be caught by the terminal model below.
      EXPECT_FALSE((b < 0x20 && b != 0x1B) || b == 0x7F) << "byte " << int{b} << " at " << i;
    }
    MiniTerminal t;
    t.Apply(out);
    for (int code = 0; code < 256; ++code) {
      const int at = code * 7;
      const uint8_t attr = static_cast<uint8_t>(code ^ 0x5A);
      // The mask leaves out intensity (0x08) and blink (0x80), so mono hides attributes 0x00,
      // 0x08, 0x80 and 0x88. With the XOR these fall on codes 0x5A, 0x52, 0xDA and 0xD2.
      const bool hidden = caps == Colour::Mono && (attr & 0x77) == 0;
      const std::string want = hidden ? " " : Cp437ToUtf8(static_cast<uint8_t>(code));
      EXPECT_EQ(t.At(at % 80, at / 80).glyph, want) << "code " << code;
    }
  }
}

TEST(AnsiRenderer, FullRepaintDrawsEveryCellWithoutScrolling) {
  Frame f = Filled(0xB0, 0x17);
  Put(f, 0, 0, "top left", 0x4E);
  Put(f, 72, 24, "lastcell", 0x70);
  f.cursorCol = 10;
  f.cursorRow = 3;
  for (Colour caps : {Colour::Sixteen, Colour::Eight, Colour::Mono}) {
    const MiniTerminal t = Showing(f, caps);
    // 80 * 25 cells, each printed in the repaint itself, so nothing is left to what the terminal
    // showed before.
    EXPECT_EQ(t.written.size(), 2000u);
    EXPECT_EQ(t.scrolls, 0);
    EXPECT_FALSE(t.autowrap);
    EXPECT_EQ(t.At(0, 0).glyph, "t");
    EXPECT_EQ(t.At(79, 24).glyph, "l");
    EXPECT_EQ(t.At(40, 12).glyph, "░");
    EXPECT_EQ(t.row, 3);
    EXPECT_EQ(t.col, 10);
    EXPECT_TRUE(t.cursorVisible);
  }
}

TEST(AnsiRenderer, TheLastCellAloneIsWrittenInPlace) {
  const Frame before = Filled(' ', 0x07);
  Frame after = before;
  // The bottom right cell, 24 * 80 + 79 = 1999, is where a terminal with autowrap on may scroll if
  // more output follows.
  Put(after, 79, 24, "\xDB", 0x0F);
  MiniTerminal t = Showing(before, Colour::Sixteen);
  t.Apply(RenderFrame(&before, after, Caps(Colour::Sixteen)));
  EXPECT_EQ(t.written, std::set<int>{1999});
  EXPECT_EQ(t.At(79, 24).glyph, "█");
  EXPECT_EQ(t.scrolls, 0);
}

TEST(AnsiRenderer, UnchangedFramesSendNothing) {
  Frame f = Filled('x', 0x1E);
  for (Colour caps : {Colour::Sixteen, Colour::Eight, Colour::Mono}) {
    // Tried with the cursor hidden (row 50) and then visible (row 5): in neither state may an
    // unchanged cursor be sent again.
    f.cursorRow = 50;
    EXPECT_EQ(RenderFrame(&f, f, Caps(caps)), "");
    f.cursorRow = 5;
    EXPECT_EQ(RenderFrame(&f, f, Caps(caps)), "");
  }
}

// Frames that differ in scattered cells and in the cursor: the diff brings a
// terminal showing the first to exactly what a full repaint of the second
// shows, and prints into no cell whose look did not change.
TEST(AnsiRenderer, DiffsSendOnlyChangedCellsAndReachTheFullRepaint) {
  // A fixed seed gives the same frames in each run, so a failing round can be repeated. The upper
  // 16 bits are used because the low bits of such a generator repeat after few steps.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const TerminalCaps& k :
       {Caps(Colour::Sixteen), Caps(Colour::Eight), Caps(Colour::Mono), Caps(Colour::Sixteen, false)}) {
    SCOPED_TRACE(testing::Message() << "caps " << static_cast<int>(k.colour) << " utf8 " << k.utf8);
    const Colour caps = k.colour;
    Frame shown = Filled(' ', 0x17);
    // This terminal lives through all rounds and receives only diffs after the first repaint, so a
    // mistake in one round is carried into the next.
    MiniTerminal t = Showing(shown, caps, k.utf8);
    for (int round = 0; round < 150; ++round) {
      Frame after = shown;
      const unsigned changes = next() % 40;
      // This k counts the runs and hides the capabilities k until the loop ends.
      for (unsigned k = 0; k < changes; ++k) {
        const size_t at = next() % 2000;
        const unsigned run = 1 + next() % 12;
        const uint16_t cell = static_cast<uint16_t>(next() & 0xFFFF);
        // A run may cross the end of a row, which tests changes on both sides of the edge, but it
        // is cut at cell 2000.
        for (size_t i = at; i < std::min<size_t>(2000, at + run); ++i) {
          // About a third of the cells become blanks, so that cells often change in value without
          // changing in look.
          after.cells[i] = (next() % 3 == 0) ? static_cast<uint16_t>((cell & 0xFF00) | 0x20) : cell;
        }
      }
      // Columns up to 89 and rows up to 29 include places off the screen, where the cursor must be
      // hidden.
      after.cursorCol = static_cast<int>(next() % 90);
      after.cursorRow = static_cast<int>(next() % 30);
      // Two fresh terminals serve as references: `full` shows what the diff must lead to, and
      // `old` what was visible before it.
      const MiniTerminal full = Showing(after, caps, k.utf8);
      const MiniTerminal old = Showing(shown, caps, k.utf8);
      t.Apply(RenderFrame(&shown, after, k));
      ASSERT_FALSE(t.lineSet) << "round " << round << ": the ASCII set is back after each frame";
      std::set<int> changed;
      for (int i = 0; i < 2000; ++i) {
        const size_t u = static_cast<size_t>(i);
        // Compared by look and not by cell value: a blank going from 0x17 to 0x1E keeps its blue
        // background and must not be sent.
        if (!LooksAlike(old.cells[u], full.cells[u])) changed.insert(i);
        ASSERT_TRUE(LooksAlike(t.cells[u], full.cells[u])) << "round " << round << " cell " << i;
      }
      // Equality checks both directions: no changed cell is missed, and no unchanged cell is
      // reprinted to bridge a gap between two changes.
      ASSERT_EQ(t.written, changed) << "round " << round;
      ASSERT_EQ(t.cursorVisible, full.cursorVisible) << "round " << round;
      // A hidden cursor may be left anywhere, so its position is compared only while it is
      // visible.
      if (t.cursorVisible) {
        ASSERT_EQ(t.col, after.cursorCol);
        ASSERT_EQ(t.row, after.cursorRow);
      }
      ASSERT_EQ(t.scrolls, 0);
      shown = after;
    }
  }
}

TEST(AnsiRenderer, CursorIsShownHiddenAndPlacedOnlyWhenItChanges) {
  struct Case {
    const char* name;
    bool fromUnknown;
    int beforeCol, beforeRow;
    int afterCol, afterRow;
    int shows, hides;
    bool moves;
  };
  // The cursor is visible in columns 0 to 79 and rows 0 to 24; (80, 3) and (0, 25) both hide it.
  // Going from row 26 to row 50 sends nothing, as it is hidden before and after.
  const Case cases[] = {
      {"repaint, parked", true, 0, 0, 0, 26, 0, 1, false},
      {"repaint, visible", true, 0, 0, 5, 7, 1, 0, true},
      {"stays visible in place", false, 5, 7, 5, 7, 0, 0, false},
      {"moves while visible", false, 5, 7, 6, 7, 0, 0, true},
      {"parked at row 25", false, 5, 7, 0, 25, 0, 1, false},
      {"parked at row 50", false, 5, 7, 0, 50, 0, 1, false},
      {"past the last column", false, 5, 7, 80, 3, 0, 1, false},
      {"comes back", false, 0, 50, 12, 20, 1, 0, true},
      {"stays parked", false, 0, 26, 0, 50, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame before = Filled('.', 0x07);
    before.cursorCol = c.beforeCol;
    before.cursorRow = c.beforeRow;
    Frame after = before;
    after.cursorCol = c.afterCol;
    after.cursorRow = c.afterRow;
    const std::string out = RenderFrame(c.fromUnknown ? nullptr : &before, after, Caps(Colour::Sixteen));
    MiniTerminal t = Showing(before, Colour::Sixteen);
    t.Apply(out);
    EXPECT_EQ(t.showCount, c.shows);
    EXPECT_EQ(t.hideCount, c.hides);
    // No cell changes here, so in a diff an 'H' can only come from placing the cursor. A full
    // repaint may use it to place cells as well, which is why that case is left out.
    if (!c.fromUnknown) {
      EXPECT_EQ(out.find('H') != std::string::npos, c.moves) << out.substr(1);
    }
    if (c.moves) {
      EXPECT_EQ(t.col, c.afterCol);
      EXPECT_EQ(t.row, c.afterRow);
    }
  }
}

TEST(AnsiRenderer, SgrIsSentOnlyWhereTheLookChanges) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, uint8_t>> runs;  // text of row 0 and its attribute
    Colour caps;
    int sgrs;
  };
  // In the third case the blanks in 0x17 share the blue background of 0x1E, so they can go out
  // under the colours already set and one sequence is enough. In mono, 0x07 and 0x17 look the same
  // for letters too.
  const Case cases[] = {
      {"one attribute", {{"", 0x30}}, Colour::Sixteen, 1},
      {"three runs", {{"File", 0x30}, {" Function ", 0x03}, {"", 0x30}}, Colour::Sixteen, 3},
      {"blanks in another foreground", {{"ab", 0x1E}, {"   ", 0x17}, {"cd", 0x1E}, {"", 0x1E}}, Colour::Sixteen, 1},
      {"same look in mono", {{"ab", 0x07}, {"cd", 0x17}, {"", 0x07}}, Colour::Mono, 1},
      {"mono reverse bar", {{"ab", 0x07}, {"cd", 0x70}, {"", 0x07}}, Colour::Mono, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last run's attribute fills the whole frame first, so its empty text stands for the rest
    // of the screen.
    const uint8_t last = c.runs.back().second;
    Frame f = Filled(' ', last);
    int col = 0;
    for (const auto& [text, attr] : c.runs) {
      Put(f, col, 0, text, attr);
      col += static_cast<int>(text.size());
    }
    MiniTerminal t;
    t.Apply(RenderFrame(nullptr, f, Caps(c.caps)));
    EXPECT_EQ(t.sgrCount, c.sgrs);
  }
}

// A drop-down of the menu bar: the highlight moves down one item.
TEST(AnsiRenderer, MovingAMenuHighlightIsSmall) {
  // Draws a menu bar and an open menu of four items in a box from column 10 to column 41. Apart
  // from the highlighted item, two calls with the same colours give equal frames.
  auto dropDown = [](int highlighted, uint8_t text, uint8_t bar) {
    Frame f = Filled(' ', 0x17);
    Put(f, 0, 0, std::string(80, ' '), text);
    Put(f, 2, 0, "Function  Port  Help", text);
    Put(f, 10, 1, "\xC2" + std::string(30, '\xC4') + "\xBF", text);
    const char* items[] = {" Self test once          T ", " Self test loop          L ", " DOS shell               D ",
                           " Quit                    Q "};
    for (int i = 0; i < 4; ++i) {
      Put(f, 10, 2 + i, "\xB3", text);
      // Each item is 27 characters plus 3 blanks, which fills the 30 columns between the box
      // sides.
      Put(f, 11, 2 + i, std::string(items[i]) + "   ", i == highlighted ? bar : text);
      Put(f, 41, 2 + i, "\xB3", text);
    }
    Put(f, 10, 6, "\xC0" + std::string(30, '\xC4') + "\xD9", text);
    f.cursorRow = 50;
    return f;
  };
  for (Colour caps : {Colour::Sixteen, Colour::Eight, Colour::Mono}) {
    // Colours as the menu sets them; a monochrome screen keeps the defaults.
    const uint8_t text = caps == Colour::Mono ? 0x0F : 0x30;
    const uint8_t bar = caps == Colour::Mono ? 0x70 : 0x03;
    const Frame before = dropDown(1, text, bar);
    const Frame after = dropDown(2, text, bar);
    const std::string out = RenderFrame(&before, after, Caps(caps));
    // 60 printed characters leave about 140 bytes for moving the cursor and setting colours.
    EXPECT_LT(out.size(), 200u) << "caps " << static_cast<int>(caps);
    MiniTerminal t = Showing(before, caps);
    t.Apply(out);
    // Two rows of 30 cells: the item that loses the highlight and the one that gains it. The
    // blanks count as well, since the bar changes their background or reverse.
    EXPECT_EQ(t.written.size(), 60u);
  }
}

TEST(AnsiRenderer, FullScreenEntryAndExit) {
  const std::string enter = EnterFullScreenSequence();
  for (const char* part : {"\x1b[?1049h", "\x1b[?7l", "\x1b[2J", "\x1b[?25l"}) {
    EXPECT_NE(enter.find(part), std::string::npos) << part + 1;
  }
  // The alternate screen has to be entered before clearing; in the other order the clear would
  // wipe the user's normal screen.
  EXPECT_LT(enter.find("\x1b[?1049h"), enter.find("\x1b[2J"));
  const std::string leave = LeaveFullScreenSequence();
  for (const char* part : {"\x1b[0m", "\x1b[?7h", "\x1b[?25h"}) {
    EXPECT_NE(leave.find(part), std::string::npos) << part + 1;
  }
  // Leaving the alternate screen comes last, after colours, autowrap and cursor have been reset.
  EXPECT_TRUE(leave.ends_with("\x1b[?1049l"));
  MiniTerminal t;
  t.Apply(enter);
  EXPECT_FALSE(t.autowrap);
  EXPECT_FALSE(t.cursorVisible);
  t.Apply(leave);
  EXPECT_TRUE(t.autowrap);
  EXPECT_TRUE(t.cursorVisible);
}

TEST(AnsiRenderer, WithoutUtf8EveryByteIsSevenBitAndEveryCodeItsStandIn) {
  for (Colour caps : {Colour::Sixteen, Colour::Eight, Colour::Mono}) {
    Frame f = Filled(' ', 0x07);
    for (int code = 0; code < 256; ++code) {
      f.cells[static_cast<size_t>(code * 7)] = static_cast<uint16_t>((code ^ 0x5A) << 8 | code);
    }
    const std::string out = RenderFrame(nullptr, f, Caps(caps, false));
    for (size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<unsigned char>(out[i]);
      // Stricter than the UTF-8 test: no byte may have its high bit set either.
      EXPECT_FALSE(b >= 0x80 || (b < 0x20 && b != 0x1B) || b == 0x7F) << "byte " << int{b} << " at " << i;
    }
    MiniTerminal t;
    t.Apply(out);
    EXPECT_FALSE(t.lineSet) << "the frame ends in the ASCII set";
    for (int code = 0; code < 256; ++code) {
      const int at = code * 7;
      const uint8_t attr = static_cast<uint8_t>(code ^ 0x5A);
      const bool hidden = caps == Colour::Mono && (attr & 0x77) == 0;
      const char line = Cp437ToDecGraphics(static_cast<uint8_t>(code));
      const std::string want = hidden ? " "
                               : line ? *DecLine(line)
                                      : std::string(1, Cp437ToAscii(static_cast<uint8_t>(code)));
      EXPECT_EQ(t.At(at % 80, at / 80).glyph, want) << "code " << code;
    }
  }
}

// A frame of the program's screens as an ASCII terminal sees it: single lines
// for double frames, text between them in the same columns.
TEST(AnsiRenderer, WithoutUtf8FramesAreSingleLinesInTheirColumns) {
  Frame f = Filled(' ', 0x30);
  std::string top(1, '\xC9');  // appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "\xC9" + std::string
  top += std::string(19, '\xCD') + " QZ-9100 Hardware \xCD\xCD \xB3\xC4\xBA\xFE\xF1";
  Put(f, 0, 0, top, 0x30);
  Put(f, 0, 1, "\xD3\xC4\xBD \xDB\xDB\xDB\xDB \x82t\x82", 0x30);
  MiniTerminal t;
  t.Apply(RenderFrame(nullptr, f, Caps(Colour::Sixteen, false)));
  std::string row0, row1;
  for (int c = 0; c < 80; ++c) {
    row0 += t.At(c, 0).glyph;
    row1 += t.At(c, 1).glyph;
  }
  std::string dashes;
  // The dash takes three bytes in UTF-8, so the string constructor that repeats one char cannot
  // build this.
  for (int i = 0; i < 19; ++i) dashes += "─";
  // The text takes 1 + 19 + 18 + 2 + 1 + 5 = 46 cells, and the next row's takes 12; the remaining
  // columns must be blank.
  EXPECT_EQ(row0, "┌" + dashes + " QZ-9100 Hardware ── │─│#+" + std::string(80 - 46, ' '));
  EXPECT_EQ(row1, "└─┘ #### ete" + std::string(80 - 12, ' '));
}

TEST(AnsiRenderer, WithoutUtf8TheLineSetIsOnForFrameGlyphsOnly) {
  struct Case {
    const char* name;
    std::string row;
    // Turning the set on and turning it off count one each: a single stretch of frame glyphs makes
    // 2, and two stretches with text between them make 4.
    int switches;
    std::string shown;  // the row's start on the Linux console
  };
  // The punctuation case has five separate frame glyphs, hence 10 switches. Its last literal is
  // split because "\xC4" followed directly by 0 would be read as one longer hex escape.
  const Case cases[] = {
      {"plain text", "Programmer hardware diagnostic test", 0, "Programmer hardware diagnostic test"},
      {"a frame", "\xC9\xCD\xCD\xCD\xBB", 2, "┌───┐"},
      {"capitals, digits and blanks in a frame", "\xBA QZ-9100 V1.00 \xBA", 4, "│ QZ-9100 V1.00 │"},
      {"lower case between frames", "\xBA  Function    Help   \xBA", 4, "│  Function    Help   │"},
      {"punctuation right after a frame",
       "\xC4+\xC4,\xC4-\xC4.\xC4"
       "0",
       10, "─+─,─-─.─0"},
      {"underscore after a frame", "\xC4_", 2, "─_"},
      {"square and blocks need no set", "\xFE\xFE\xFE  Programmer \xDB\xDB", 0, "###  Programmer ##"},
  };
  for (const Case& c : cases) {
    Frame f = Filled(' ', 0x07);
    Put(f, 0, 0, c.row, 0x07);
    MiniTerminal t;
    t.Apply(RenderFrame(nullptr, f, Caps(Colour::Sixteen, false)));
    EXPECT_EQ(t.setSwitches, c.switches) << c.name;
    EXPECT_FALSE(t.lineSet) << c.name;
    std::string shown;
    // The row is CP437 with one byte per cell, so its size is the number of columns to read; the
    // expected text is UTF-8 and longer in bytes.
    for (int col = 0; col < static_cast<int>(c.row.size()); ++col) shown += t.At(col, 0).glyph;
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

// Any character drawn next to a frame glyph, in a full repaint or alone in a
// change, shows as its stand-in on the Linux console, not as what the
// line-drawing set puts at its code.
TEST(AnsiRenderer, WithoutUtf8EveryCodeBesideAFrameShowsItsStandIn) {
  for (int code = 0; code < 256; ++code) {
    const auto ch = static_cast<uint8_t>(code);
    const char line = Cp437ToDecGraphics(ch);
    // Codes 0 and 0xFF are expected as blanks, ahead of the two lookup tables.
    const std::string want = code == 0 || code == 0xFF ? " " : line ? *DecLine(line) : std::string(1, Cp437ToAscii(ch));
    Frame before = Filled(' ', 0x07);
    Put(before, 0, 0, "\xB3x\xB3", 0x07);
    Frame after = before;
    // Replaces the 'x' between two vertical lines. For code 0x78, which is 'x' itself, both frames
    // are equal and the second one sends nothing.
    after.cells[1] = static_cast<uint16_t>(0x0700 | code);
    MiniTerminal t;
    t.Apply(RenderFrame(nullptr, after, Caps(Colour::Sixteen, false)));
    EXPECT_EQ(t.At(1, 0).glyph, want) << "code " << code << " in a repaint";
    // Here the cell is redrawn alone, so the renderer has to choose the character set for it
    // without the neighbours being sent.
    MiniTerminal changed;
    changed.Apply(RenderFrame(nullptr, before, Caps(Colour::Sixteen, false)));
    changed.Apply(RenderFrame(&before, after, Caps(Colour::Sixteen, false)));
    EXPECT_EQ(changed.At(1, 0).glyph, want) << "code " << code << " in a change";
    EXPECT_FALSE(t.lineSet || changed.lineSet);
  }
}

TEST(AnsiRenderer, TwentyFourRowsDrawRowsZeroToTwentyThreeOnly) {
  Frame f = Filled('.', 0x17);
  Put(f, 0, 23, "row 23", 0x4E);
  Put(f, 0, 24, "row 24", 0x4E);
  f.cursorCol = 3;
  f.cursorRow = 24;
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "utf8" : "ascii");
    // With 24 rows the model fails the test if the cursor is sent to row 24, and counts a scroll
    // if output wraps past row 23.
    MiniTerminal t(24);
    t.Apply(EnterFullScreenSequence(Caps(Colour::Sixteen, utf8)));
    t.Apply(RenderFrame(nullptr, f, Caps(Colour::Sixteen, utf8), 24));
    EXPECT_EQ(t.written.size(), 80u * 24);
    EXPECT_EQ(t.scrolls, 0);
    EXPECT_EQ(t.At(0, 23).glyph, "r");
    EXPECT_EQ(t.At(0, 24).glyph, " ") << "row 24 is not drawn";
    EXPECT_FALSE(t.cursorVisible) << "a cursor on row 24 counts as hidden";

    // Changes on row 24 alone send nothing; with others, only those are sent.
    Frame after = f;
    Put(after, 0, 24, "ROW 24", 0x70);
    EXPECT_EQ(RenderFrame(&f, after, Caps(Colour::Sixteen, utf8), 24), "");
    // Column 79 of row 23 is the last cell of this smaller screen, where a wrap would scroll it.
    Put(after, 79, 23, "\xBC", 0x70);
    t.Apply(RenderFrame(&f, after, Caps(Colour::Sixteen, utf8), 24));
    EXPECT_EQ(t.written, std::set<int>{23 * 80 + 79});
    EXPECT_EQ(t.scrolls, 0);
    after.cursorRow = 23;
    // The diff is again taken from f, so the corner cell is sent once more with the same content.
    // What is new is the cursor, which moves from the undrawn row 24 to row 23 and appears.
    t.Apply(RenderFrame(&f, after, Caps(Colour::Sixteen, utf8), 24));
    EXPECT_TRUE(t.cursorVisible);
    EXPECT_EQ(t.row, 23);
    EXPECT_EQ(t.col, 3);
  }
}

TEST(AnsiRenderer, FullScreenEntryAndExitWithoutUtf8SelectTheAsciiSet) {
  const TerminalCaps ascii = Caps(Colour::Sixteen, false);
  for (const std::string& seq : {EnterFullScreenSequence(ascii), LeaveFullScreenSequence(ascii)}) {
    EXPECT_NE(seq.find("\x1b(B"), std::string::npos);
    MiniTerminal t;
    // Starts as if line drawing had been left on, so both entry and exit have to bring the ASCII
    // set back themselves.
    t.lineSet = true;
    t.Apply(seq);
    EXPECT_FALSE(t.lineSet);
  }
  EXPECT_EQ(EnterFullScreenSequence().find("\x1b("), std::string::npos) << "UTF-8 terminals are sent what they were";
  EXPECT_EQ(LeaveFullScreenSequence().find("\x1b("), std::string::npos);
}

TEST(AnsiRenderer, CapsFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool noColor;
    Colour want;
  };
  // The order of precedence shows in the pairs: noColor wins over the terminal name, and "dumb"
  // and "linux" keep their level even with COLORTERM set. For "xterm-8color" and "vt100" COLORTERM
  // raises the level, and an empty COLORTERM counts as unset. No TERM at all gives sixteen
  // colours.
  const Case cases[] = {
      {"xterm-256color", nullptr, false, Colour::Sixteen},
      {"xterm", nullptr, false, Colour::Sixteen},
      {"screen", nullptr, false, Colour::Sixteen},
      {"tmux-256color", nullptr, false, Colour::Sixteen},
      {"rxvt-unicode-256color", nullptr, false, Colour::Sixteen},
      {"xterm-88color", nullptr, false, Colour::Sixteen},
      {"vte-256color", nullptr, false, Colour::Sixteen},
      {nullptr, nullptr, false, Colour::Sixteen},
      {"xterm-256color", nullptr, true, Colour::Mono},
      {"linux", nullptr, true, Colour::Mono},
      {"dumb", nullptr, false, Colour::Mono},
      {"dumb", "truecolor", false, Colour::Mono},
      {"vt100", nullptr, false, Colour::Mono},
      {"vt220", nullptr, false, Colour::Mono},
      {"vt102", nullptr, false, Colour::Mono},
      {"xterm-mono", nullptr, false, Colour::Mono},
      {"ansi-m", nullptr, false, Colour::Mono},
      {"linux", nullptr, false, Colour::Eight},
      {"linux", "truecolor", false, Colour::Eight},
      {"cons25", nullptr, false, Colour::Eight},
      {"ansi", nullptr, false, Colour::Eight},
      {"xterm-8color", nullptr, false, Colour::Eight},
      {"xterm-8color", "truecolor", false, Colour::Sixteen},
      {"vt100", "24bit", false, Colour::Sixteen},
      {"xterm-8color", "", false, Colour::Eight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CapsFromEnvironment(c.term, c.colorterm, c.noColor).colour, c.want)
        << (c.term ? c.term : "(unset)") << " / " << (c.colorterm ? c.colorterm : "(unset)") << " / " << c.noColor;
  }
}

}  // namespace
}  // namespace qz
