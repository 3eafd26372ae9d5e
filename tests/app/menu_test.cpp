// SPDX-License-Identifier: GPL-2.0-or-later
// The pull-down menu bar at screen level: geometry, colours, and what each
// key sequence does (which command ran, which drop-down is open, which item
// and which bar title are highlighted).
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "app/menu_items.h"
#include "platform/terminal/keyboard.h"
#include "tests/support/screen_view.h"
#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::AttrAt;
using test::AttrSpan;
using test::CharAt;
using test::Padded;
using test::TextAt;

// What the recording commands saw.
std::vector<std::string> ran;
// Holds one copy of the screen for each entry of ran, in the same order. Both are globals the
// commands append to, and they keep growing until Fresh clears them.
std::vector<VideoMemory> screensDuringCommands;

// The program's menus with commands that only record that they ran, and the
// screen they ran on.
MenuTable RecordingTable(Ui& ui) {
  // Titles, keys and item texts are the program's own. The commands that come with them are all
  // replaced in the loops below, so a key script here starts nothing real.
  MenuTable table = ProgramMenus(ui, FunctionCommands{});
  for (size_t m = 0; m < table.size(); ++m) {
    for (size_t i = 0; i < table[m].items.size(); ++i) {
      // m and i are copied because the loops are over by the time a command runs. ui is held by
      // reference, so a command may run only while that Ui lives.
      table[m].items[i].command = [&ui, m, i] {
        // Item numbers count from 1: m 1 and i 2, the third item of Help, is recorded as "H3".
        ran.push_back((m == 0 ? "F" : "H") + std::to_string(i + 1));
        screensDuringCommands.push_back(ui.video);
        // Keeps the bar running after the command, so one script can run several commands and
        // still end by running out of keys.
        return kStayOnBar;
      };
    }
  }
  return table;
}

struct Colors {
  int text;  // frame, title and text of the bar and the drop-downs
  int highlight;
};
// In colour the highlight is the text attribute with its two hex digits swapped. In the mono pair
// it is not, so both values are spelt out for each mode.
constexpr Colors kColor{0x30, 0x03};
constexpr Colors kMono{0x0F, 0x70};

// Which menu is open and what is highlighted, as read off the screen.
struct MenuView {
  int bar;   // highlighted bar title: 1, 2, or -1 when not exactly one
  // Also -1 when the top corners of both drop-downs are on the screen at once.
  int open;  // open drop-down: 0 none, 1 Function, 2 Help
  // Also 0 when a drop-down is open with no row highlighted, and -1 when more than one row is.
  int item;  // highlighted item of the open drop-down, 0 when none is open
  bool operator==(const MenuView&) const = default;
};

// GoogleTest uses this operator to print a view when an EXPECT_EQ fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const MenuView& v) {
  return os << "{bar " << v.bar << ", open " << v.open << ", item " << v.item << "}";
}

// A test feeds a key script to Run, then reads the outcome from fx.video, View and ran. Tests that
// call Run several times call Fresh in between, so that no window, highlight or recorded command
// carries over from one case to the next.
class MenuTest : public ::testing::Test {
 protected:
  test::UiFixture fx;
  // Optional, so that one Ui can be ended and another built over the same video memory. It is
  // declared after fx because members are destroyed in reverse order, and the Ui works on the
  // screen and keyboard that fx owns.
  std::optional<Ui> fresh;
  Colors colors = kColor;
  VideoMemory beforeBar;  // the screen when RunMenuBar starts

  void SetUp() override { Fresh(false); }
  Ui& ui() { return *fresh; }
  // Its commands refer to the Ui in fresh, so Fresh rebuilds the two together.
  MenuTable table;
  // Menus count from 1, as in MenuView::open: Items(2) is table[1], the Help menu. A menu of 0
  // would turn into a huge index, which operator[] does not check.
  const std::vector<MenuItem>& Items(int menu) const { return table[static_cast<size_t>(menu - 1)].items; }

  // A new Ui over the screen, its main screen open; the last one's windows close first.
  void Fresh(bool mono) {
    fresh.reset();
    fresh.emplace(fx.video, fx.keys);
    table = RecordingTable(ui());
    ran.clear();
    screensDuringCommands.clear();
    // Set before the main screen opens, so that everything drawn from here on, beforeBar included,
    // is drawn in the mode that colors describes.
    ui().MonoDisplay = mono;
    colors = mono ? kMono : kColor;
    OpenMainScreen(ui());
    // A copy, because the bar goes on to draw into fx.video and the tests compare the two
    // afterwards.
    beforeBar = fx.video;
  }

  // Types the keys (character codes, or 128 + scan code) into the menu bar;
  // the bar runs until the script is used up.
  void Run(const std::vector<int>& keys) {
    for (int k : keys) {
      // The letter 'f' is 102 and goes in as a character; F1, given as 128 + 0x3B = 187, goes in
      // as scan code 0x3B. A character code of 128 or more therefore can't be typed through Run.
      if (k >= 128) {
        fx.keys.PushScan(static_cast<uint8_t>(k - 128));
      } else {
        fx.keys.PushChar(static_cast<char>(k));
      }
    }
    // The exception comes from the key wait that finds the script empty, and fx.video still shows
    // the screen as it stood at that wait. A bar that returns by itself fails the expectation.
    EXPECT_THROW(RunMenuBar(ui(), kMenuBarTitle, table), test::ScriptExhausted);
  }

  // Judges by a few telling cells instead of asking the menu code, so it reports what a user would
  // see. With Function open on its third item it gives {1, 1, 3}.
  MenuView View() const {
    const VideoMemory& v = fx.video;
    // One cell stands for each title: column 2 is the first of " Function " and column 14 the
    // first of " Help ".
    const bool first = AttrAt(v, 2, 1) == colors.highlight;
    const bool second = AttrAt(v, 14, 1) == colors.highlight;
    // Equal flags mean both titles are highlighted or neither is, and either way there is no
    // single answer.
    MenuView view{first == second ? -1 : (first ? 1 : 2), 0, 0};
    // The bar's bottom line is plain until a drop-down joins it with a T-piece at each end of its
    // frame. Both ends are checked, columns 1 and 30 here and 13 and 41 for Help.
    if (CharAt(v, 1, 2) == 0xCB && CharAt(v, 30, 2) == 0xCB) view.open = 1;
    if (CharAt(v, 13, 2) == 0xCB && CharAt(v, 41, 2) == 0xCB) view.open = view.open == 0 ? 2 : -1;
    if (view.open > 0) {
      // First column inside the frame, one to the right of its left side.
      const int left = view.open == 1 ? 2 : 14;
      for (int i = 1; i <= 5; ++i) {
        // Item i stands on row 2 + i, so the five items are on rows 3 to 7. A second highlighted
        // row turns the result into -1, and it stays -1 for the remaining rows.
        if (AttrAt(v, left, 2 + i) == colors.highlight) view.item = view.item == 0 ? i : -1;
      }
    }
    return view;
  }
};

TEST_F(MenuTest, BarGeometryAndColoursInColourAndUnderBW) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "/BW" : "colour");
    Fresh(mono);
    // With no keys the bar draws itself and stops at its first wait.
    Run({});
    const VideoMemory& v = fx.video;
    const int text = colors.text;
    // Double-line frame with the title in columns 20..59 of row 0.
    EXPECT_EQ(CharAt(v, 0, 0), 0xC9);
    EXPECT_EQ(CharAt(v, 79, 0), 0xBB);
    EXPECT_EQ(TextAt(v, 0, 1, 19), std::string(19, '\xCD'));
    // The title is 40 characters wide, which leaves (78 - 40) / 2 = 19 cells of line on either
    // side.
    EXPECT_EQ(TextAt(v, 0, 20, 59), " QZ-9100 Hardware Diagnostic Test  V1.00");
    EXPECT_EQ(TextAt(v, 0, 60, 78), std::string(19, '\xCD'));
    EXPECT_TRUE(AttrSpan(v, 0, 0, 79, text));
    // Menu fields of 12 columns from screen column 1; Function highlighted.
    EXPECT_EQ(CharAt(v, 0, 1), 0xBA);
    EXPECT_EQ(CharAt(v, 79, 1), 0xBA);
    // The second field starts at column 1 + 12 = 13. Each title has a blank before it, so the
    // letters of Help begin at column 15.
    EXPECT_EQ(TextAt(v, 1, 1, 78), Padded("  Function    Help", 78));
    EXPECT_TRUE(AttrSpan(v, 1, 1, 1, text));
    EXPECT_TRUE(AttrSpan(v, 1, 2, 11, colors.highlight));
    EXPECT_TRUE(AttrSpan(v, 1, 12, 78, text));
    EXPECT_EQ(CharAt(v, 0, 2), 0xC8);
    EXPECT_EQ(TextAt(v, 2, 1, 78), std::string(78, '\xCD'));
    EXPECT_EQ(CharAt(v, 79, 2), 0xBC);
    EXPECT_TRUE(AttrSpan(v, 2, 0, 79, text));
    // The cursor is parked below the screen; the rest is as it was.
    EXPECT_EQ(v.cursorCol, 0);
    EXPECT_EQ(v.cursorRow, 26);
    // Compares the characters of these rows; their attributes are not looked at.
    for (int r = 3; r < 25; ++r) EXPECT_EQ(v.RowText(r), beforeBar.RowText(r)) << r;
  }
}

TEST_F(MenuTest, HelpTitleHighlightCoversItsOwnCharactersOnly) {
  // From Function the left arrow wraps round to Help. Its field starts at column 13, but the
  // highlight covers just the six characters of " Help ", columns 14 to 19.
  Run({KeyLeft});
  EXPECT_TRUE(AttrSpan(fx.video, 1, 1, 13, colors.text));
  EXPECT_TRUE(AttrSpan(fx.video, 1, 14, 19, colors.highlight));
  EXPECT_TRUE(AttrSpan(fx.video, 1, 20, 78, colors.text));
  EXPECT_EQ(TextAt(fx.video, 1, 14, 19), " Help ");
}

struct DropDownCase {
  const char* name;
  std::vector<int> keys;
  int left, right;  // screen columns of the frame
  int menu;
  bool mono;
};

TEST_F(MenuTest, DropDownGeometryAndColours) {
  const DropDownCase cases[] = {
      {"Function", {KeyEnter}, 1, 30, 1, false},
      {"Help", {'r'}, 13, 41, 2, false},
      {"Function /BW", {KeyDown}, 1, 30, 1, true},
      {"Help /BW", {'R'}, 13, 41, 2, true},
  };
  for (const DropDownCase& dc : cases) {
    SCOPED_TRACE(dc.name);
    Fresh(dc.mono);
    Run(dc.keys);
    const VideoMemory& v = fx.video;
    const int l = dc.left, r = dc.right;
    // 30 - 1 - 1 = 28 for Function and 41 - 13 - 1 = 27 for Help, the lengths of their longest
    // item texts.
    const size_t inner = static_cast<size_t>(r - l - 1);
    // Rows 2..8: T-pieces on the bar's bottom line, double sides and bottom.
    EXPECT_EQ(CharAt(v, l, 2), 0xCB);
    EXPECT_EQ(CharAt(v, r, 2), 0xCB);
    EXPECT_EQ(TextAt(v, 2, l + 1, r - 1), std::string(inner, '\xCD'));
    EXPECT_EQ(CharAt(v, l, 8), 0xC8);
    EXPECT_EQ(CharAt(v, r, 8), 0xBC);
    EXPECT_EQ(TextAt(v, 8, l + 1, r - 1), std::string(inner, '\xCD'));
    for (int row = 2; row <= 8; ++row) {
      EXPECT_TRUE(AttrSpan(v, row, l, l, colors.text));
      EXPECT_TRUE(AttrSpan(v, row, r, r, colors.text));
    }
    for (int i = 0; i < 5; ++i) {
      // Five items fill rows 3 to 7, between the top line on row 2 and the bottom line on row 8.
      const int row = 3 + i;
      EXPECT_EQ(CharAt(v, l, row), 0xBA);
      EXPECT_EQ(CharAt(v, r, row), 0xBA);
      EXPECT_EQ(TextAt(v, row, l + 1, r - 1),
                Padded(ShownItemText(Items(dc.menu)[static_cast<size_t>(i)].text), inner));
      // The highlight runs the full inner width, blanks after a short text included, and a freshly
      // opened drop-down has it on item 1.
      EXPECT_TRUE(AttrSpan(v, row, l + 1, r - 1, i == 0 ? colors.highlight : colors.text)) << "item " << i + 1;
      // Just outside the frame the screen is as it was.
      EXPECT_EQ(v.At(r + 1, row), beforeBar.At(r + 1, row));
      EXPECT_EQ(v.At(l - 1, row), beforeBar.At(l - 1, row));
    }
    EXPECT_EQ(v.RowText(9), beforeBar.RowText(9));
    EXPECT_EQ(CharAt(v, r + 1, 2), 0xCD);  // the bar's own line goes on
    EXPECT_EQ(v.cursorCol, 0);
    // Parked on row 50 while a drop-down is open, as against row 26 on the bare bar; both lie
    // below the 25 rows.
    EXPECT_EQ(v.cursorRow, 50);
  }
}

// ran lists the commands in the order they ran, and view is the screen once the last key has been
// dealt with.
struct KeyCase {
  const char* name;
  std::vector<int> keys;
  std::vector<std::string> ran;
  MenuView view;
};

TEST_F(MenuTest, KeyBehaviours) {
  // Written in Run's key coding, 128 plus the scan code, so that both reach the menu as keys
  // without a character.
  const int f1 = 128 + 0x3B;
  const int unknown = 128 + scan::Unknown;
  const KeyCase cases[] = {
      {"the bar comes up on Function", {}, {}, {1, 0, 0}},
      {"f opens Function", {'f'}, {}, {1, 1, 1}},
      {"F opens Function", {'F'}, {}, {1, 1, 1}},
      {"r opens Help", {'r'}, {}, {2, 2, 1}},
      {"R opens Help", {'R'}, {}, {2, 2, 1}},
      {"H, Esc, up arrow and item letters do nothing on the bar", {'h', 'H', KeyEsc, KeyUp, 't', f1}, {}, {1, 0, 0}},
      {"left arrow from Function to Help", {KeyLeft}, {}, {2, 0, 0}},
      {"right arrow from Help back to Function", {KeyLeft, KeyRight}, {}, {1, 0, 0}},
      {"right arrow from Function to Help", {KeyRight}, {}, {2, 0, 0}},
      {"right arrow wraps around", {KeyRight, KeyRight}, {}, {1, 0, 0}},
      {"Enter opens the highlighted menu", {KeyEnter}, {}, {1, 1, 1}},
      {"down arrow opens the highlighted menu", {KeyLeft, KeyDown}, {}, {2, 2, 1}},
      {"a menu letter opens its menu from another", {KeyLeft, 'f'}, {}, {1, 1, 1}},
      {"up arrow on item 1 selects the last", {KeyEnter, KeyUp}, {}, {1, 1, 5}},
      {"down arrow on the last selects item 1", {KeyEnter, KeyUp, KeyDown}, {}, {1, 1, 1}},
      {"down arrow twice", {KeyEnter, KeyDown, KeyDown}, {}, {1, 1, 3}},
      {"End selects the last", {KeyEnter, KeyEnd}, {}, {1, 1, 5}},
      {"End on the last stays", {KeyEnter, KeyEnd, KeyEnd}, {}, {1, 1, 5}},
      {"Home selects the first", {KeyEnter, KeyDown, KeyDown, KeyHome}, {}, {1, 1, 1}},
      {"Home on the first stays", {KeyEnter, KeyHome}, {}, {1, 1, 1}},
      {"q runs Quit whichever item is highlighted", {KeyEnter, KeyDown, 'q'}, {"F5"}, {1, 1, 5}},
      {"Q runs Quit", {KeyEnter, 'Q'}, {"F5"}, {1, 1, 5}},
      {"letters of no item are ignored", {KeyEnter, KeyDown, 'x', 'X', 'r', 'H', f1}, {}, {1, 1, 2}},
      {"a key the PC lacks does nothing on the bar or in a menu", {unknown, KeyEnter, KeyDown, unknown}, {}, {1, 1, 2}},
      {"Enter runs the highlighted item", {KeyEnter, KeyDown, KeyDown, KeyEnter}, {"F3"}, {1, 1, 3}},
      {"d in Function is the DOS shell", {'f', 'd'}, {"F4"}, {1, 1, 4}},
      {"d in Help is Diagnostic", {'r', 'd'}, {"H3"}, {2, 2, 3}},
      {"C in Help is I/O port Configuration", {'R', 'C'}, {"H4"}, {2, 2, 4}},
      {"right arrow in Function opens Help on item 1", {KeyEnter, KeyDown, KeyRight}, {}, {2, 2, 1}},
      {"left arrow in Function wraps to Help", {KeyEnter, KeyLeft}, {}, {2, 2, 1}},
      {"right arrow in Help wraps to Function", {'r', KeyDown, KeyRight}, {}, {1, 1, 1}},
      {"left arrow in Help back to Function", {'r', KeyLeft}, {}, {1, 1, 1}},
      {"Esc closes and keeps the bar highlight", {'r', KeyDown, KeyEsc}, {}, {2, 0, 0}},
      {"Enter after Esc opens on item 1", {KeyEnter, KeyDown, KeyDown, KeyEsc, KeyEnter}, {}, {1, 1, 1}},
      {"after a command its item is highlighted again", {KeyEnter, KeyDown, KeyEnter}, {"F2"}, {1, 1, 2}},
      {"arrows go on from the item just run", {KeyEnter, KeyDown, KeyEnter, KeyDown}, {"F2"}, {1, 1, 3}},
      {"right arrow after a command opens Help on item 1", {KeyEnter, KeyDown, KeyEnter, KeyRight}, {"F2"}, {2, 2, 1}},
      {"Esc after a command goes back to the bar", {'r', KeyEnter, KeyEsc}, {"H1"}, {2, 0, 0}},
      {"commands one after another", {'f', 't', 'l', 'C'}, {"F1", "F2", "F3"}, {1, 1, 3}},
      {"Help item letters in either case", {'r', 'i', 'G', 's'}, {"H1", "H2", "H5"}, {2, 2, 5}},
      {"a menu reached with the arrows runs its own commands",
       {KeyEnter, KeyRight, KeyDown, KeyEnter},
       {"H2"},
       {2, 2, 2}},
  };
  for (const KeyCase& kc : cases) {
    SCOPED_TRACE(kc.name);
    // Starts on a bare bar with empty records, so a case does not depend on the ones before it.
    Fresh(false);
    Run(kc.keys);
    // For 'f', 't', 'l', 'C' this is F1, F2, F3: after a command its drop-down is open again, so
    // the next letter goes to the items and not to the bar.
    EXPECT_EQ(ran, kc.ran);
    EXPECT_EQ(View(), kc.view);
  }
}

TEST_F(MenuTest, ACommandRunsWithTheBarHiddenAndTheDropDownClosed) {
  // Runs the second Function item, goes back to the bar with Esc, then opens Help and runs its
  // last item, so a command from either menu is covered.
  Run({KeyEnter, KeyDown, KeyEnter, KeyEsc, 'r', KeyEnd, KeyEnter});
  // Stops the test unless both commands ran; with no screens recorded, the loop below would pass
  // without checking anything.
  ASSERT_EQ(ran, (std::vector<std::string>{"F2", "H5"}));
  for (const VideoMemory& during : screensDuringCommands) {
    // cells holds characters and attributes but not the cursor position, so the cursor may differ.
    EXPECT_EQ(during.cells, beforeBar.cells);
  }
}

struct SameScreenCase {
  const char* name;
  std::vector<int> a, b;  // two ways to the same screen
};

// Compares two runs instead of spelling out a screen. For example 'r', up arrow wraps to Help's
// fifth item, and 'r', 's' runs that same item and comes back to it highlighted.
TEST_F(MenuTest, TheScreenComesBackExactlyAsItWas) {
  const SameScreenCase cases[] = {
      {"after a command", {KeyEnter, KeyDown, KeyDown}, {KeyEnter, KeyDown, KeyDown, KeyEnter}},
      {"after a Help command", {'r', KeyUp}, {'r', 's'}},
      {"Esc closes the drop-down", {}, {KeyEnter, KeyEsc}},
      {"Esc in Help", {KeyLeft}, {'r', KeyDown, KeyEsc}},
      {"Home redraws the list", {KeyEnter}, {KeyEnter, KeyDown, KeyHome}},
      {"End redraws the list", {KeyEnter, KeyUp}, {KeyEnter, KeyEnd}},
      {"the arrows between drop-downs", {'r'}, {KeyEnter, KeyDown, KeyRight}},
      {"the arrows back again", {'f'}, {KeyEnter, KeyRight, KeyLeft}},
  };
  for (const SameScreenCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    Fresh(false);
    Run(sc.a);
    // Has to be a copy: the next Fresh and Run draw into the same fx.video.
    const VideoMemory first = fx.video;
    Fresh(false);
    Run(sc.b);
    EXPECT_EQ(fx.video.cells, first.cells);
  }
}

TEST_F(MenuTest, MeasureItemsGivesCountAndLongestText) {
  const ItemMeasure f = MeasureItems(Items(1));
  EXPECT_EQ(f.count, 5);
  // The padded " T. Textool self-test       " is 28 characters as shown; a '~' in the stored text
  // takes up no cell.
  EXPECT_EQ(f.longest, 28) << "the marks do not count";
  const ItemMeasure h = MeasureItems(Items(2));
  EXPECT_EQ(h.count, 5);
  EXPECT_EQ(h.longest, 27);
  // An empty list measures 0 by 0.
  EXPECT_EQ(MeasureItems({}).count, 0);
  EXPECT_EQ(MeasureItems({}).longest, 0);
}

TEST_F(MenuTest, EachItemShowsItsTextAndTheLetterThatRunsIt) {
  struct Shown {
    const char* text;
    char letter;
  };
  const Shown function[] = {{" T. Textool self-test       ", 'T'},
                            {" L. Textool self-test loop  ", 'L'},
                            {" C. Change I/O base address ", 'C'},
                            {" D. DOS shell ", 'D'},
                            {" Q. Quit ", 'Q'}};
  const Shown help[] = {{" I. Introduction ", 'I'},
                        {" G. Getting Started ", 'G'},
                        {" D. Diagnostic ", 'D'},
                        {" C. I/O port Configuration ", 'C'},
                        {" S. DOS Shell and Quit ", 'S'}};
  // Asserted before the lines below index the table, since a missing menu would make them read
  // past its end.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_STREQ(table[0].title, " Function ");
  EXPECT_EQ(table[0].key, 'F');
  EXPECT_STREQ(table[1].title, " Help ");
  EXPECT_EQ(table[1].key, 'R');
  for (int m = 1; m <= 2; ++m) {
    const Shown* want = m == 1 ? function : help;
    ASSERT_EQ(Items(m).size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(ShownItemText(Items(m)[i].text), want[i].text);
      EXPECT_EQ(ItemLetter(Items(m)[i].text), want[i].letter) << want[i].text;
    }
  }
  // Marks are dropped wherever they stand, the unpaired one at the end included.
  EXPECT_EQ(ShownItemText("no ~m~arks~"), "no marks");
  EXPECT_EQ(ItemLetter("none"), '\0');
  // A mark with nothing after it names no letter, the same answer as for a text without marks.
  EXPECT_EQ(ItemLetter("~"), '\0');
}

TEST_F(MenuTest, PickListWithoutAWindowReturnsAtOnce) {
  const std::vector<MenuItem> items = Items(1);
  // Ends the fixture's Ui and its windows, so that the one built next has none open. The copied
  // commands still refer to the old Ui and must not run here.
  fresh.reset();
  Ui empty(fx.video, fx.keys);
  // Would choose item 1 if it were read. That it is still pending afterwards shows the list
  // returned without waiting for a key.
  fx.keys.PushChar('T');
  EXPECT_EQ(RunPickList(empty, nullptr, items, 1), 0);
  EXPECT_EQ(fx.keys.Pending(), 1u);
}

TEST_F(MenuTest, PickListReturnsTheArrowKeysAndTheChosenItem) {
  struct Case {
    std::vector<int> keys;
    // The number of the chosen item, counted from 1; 0 for Esc; the key's own code for the left
    // and right arrows, which leave the choice of the next menu to the caller.
    int result;
  };
  const Case cases[] = {
      {{KeyEnter}, 2},
      {{KeyEsc}, 0},
      {{KeyLeft}, KeyLeft},
      {{KeyRight}, KeyRight},
      {{'c'}, 3},
      {{KeyUp, KeyEnter}, 1},
      {{128 + scan::Unknown, KeyEnter}, 2},
  };
  for (const Case& c : cases) {
    // Seven rows by 30 columns hold the five items and their 28-character texts inside a frame one
    // cell thick.
    Window w = ui().OpenWindow(1, 2, 7, 30);
    ui().ShowWindow(w);
    for (int k : c.keys) {
      if (k >= 128) {
        fx.keys.PushScan(static_cast<uint8_t>(k - 128));
      } else {
        fx.keys.PushChar(static_cast<char>(k));
      }
    }
    // The list starts on item 2, so Enter alone gives 2, up arrow and Enter give 1, and 'c' gives
    // 3 without Enter.
    EXPECT_EQ(RunPickList(ui(), w, Items(1), 2), c.result);
    // Closed in each round, so that the next case opens its window over the main screen again.
    ui().CloseWindow(w);
  }
}

}  // namespace
}  // namespace qz
