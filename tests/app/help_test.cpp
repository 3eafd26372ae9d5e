// SPDX-License-Identifier: GPL-2.0-or-later
// The five help pages: window, title, texts where they land, the key that
// closes a page, and the screen given back.
#include "app/help.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "app/menu_items.h"
#include "tests/support/screen_view.h"
#include "tests/support/ui_fixture.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::AttrSpan;
using test::CharAt;
using test::Padded;
using test::TextAt;

struct Row {
  int interiorRow;  // 0..21: screen row interiorRow + 1
  const char* text;
};

struct PageCase {
  const char* name;
  void (*command)(Ui&);
  const char* title;
  std::vector<Row> rows;
  int lastRow;  // the last interior row that holds text; below it all is blank
};

const PageCase kPages[] = {
    {"Introduction",
     HelpIntroduction,
     " Introduction ",
     {{0, ""},
      {1, " 1. The  QZ-9100 universal programmer  self-diagnostic  kit is  designed to"},
      {3, ""},
      {8, " 2. System  requirement"},
      {11, "               Computer :  IBM PC 286, 386, 486 & compatible."},
      {15, "     Diagnostic program : QZCHECK.EXE."}},
     15},
    {"Getting Started",
     HelpGettingStarted,
     " Getting Started ",
     {{0, ""},
      {4, "    of QZ-9100(say \\QZ9100)."},
      {7, " 4. Execute the program by typing  QZCHECK right after C:\\QZ9100>,   You will "},
      {10, "         Error indentication on hardware"},
      {16, " described in section <I/O port configuration>."},
      {20, " programmer.  If the power is on, you will see the <ON> LED is lit."},
      {21, ""}},
     20},
    {"Diagnostic",
     HelpDiagnostic,
     " Diagnostic ",
     {{0, ""},
      {4, "    lighted bar is right on the slection <Textool self-test>. You may use up"},
      {10, "    make the  programming is  O.K. If this diagnostic program has detected out"},
      {11, "    any malfunction pin,  please consult your local representative or "},
      {12, "    distributor for help."}},
     12},
    {"I/O port configuration",
     HelpIoPortConfiguration,
     " I/O port configuration ",
     {{0, ""},
      {1, " 1. There are chances that the I/O port  used by your  QZ-9100  programmer is"},
      {4, ""},
      {7, "                Or press <CR> to continue ..."},
      {10, "    the QZ-9100 software program. The same situation is also possibly happened"},
      {17, "    2 addresses in turns until you have the correct setting."},
      {21, "    diagnostic process properly."}},
     21},
    {"DOS shell and Quit",
     HelpDosShellAndQuit,
     " DOS shell and Quit ",
     {{0, ""},
      {1, " 1. DOS shell"},
      {5, "    <EXIT> right after the DOS prompt C:\\>>. "},
      {6, ""},
      {8, ""},
      {9, " 2. Quit"},
      {12, "    exit to DOS."}},
     12},
};

// The Ui the help commands of a menu table run on.

class HelpTest : public ::testing::Test {
 protected:
  test::UiFixture fx;
  std::optional<Ui> fresh;
  VideoMemory before;

  Ui& ui() { return *fresh; }

  // A new Ui over the screen, its main screen open; the last one's windows close first.
  void Fresh(bool mono) {
    fresh.reset();
    fresh.emplace(fx.video, fx.keys);
    ui().MonoDisplay = mono;
    OpenMainScreen(ui());
    // Something in the rows above the background window and on row 24.
    for (int c = 0; c < 80; ++c) {
      fx.video.At(c, 5) = static_cast<uint16_t>(0x2E00 | ('a' + c % 26));
      fx.video.At(c, 24) = static_cast<uint16_t>(0x4F00 | ('A' + c % 26));
    }
    before = fx.video;
  }
};

TEST_F(HelpTest, EachPageShowsItsTitleAndTextsInAFullScreenWindow) {
  for (bool mono : {false, true}) {
    for (const PageCase& page : kPages) {
      SCOPED_TRACE(::testing::Message() << page.name << (mono ? " /BW" : ""));
      Fresh(mono);
      // No key: the page stays up where it waits.
      EXPECT_THROW(page.command(ui()), test::ScriptExhausted);
      const VideoMemory& v = fx.video;
      const int attr = mono ? 0x0F : 0x17;
      // Style 2 frame over rows 0..23 with the title centred on the top line.
      EXPECT_EQ(CharAt(v, 0, 0), 0xD6);
      EXPECT_EQ(CharAt(v, 79, 0), 0xB7);
      EXPECT_EQ(CharAt(v, 0, 23), 0xD3);
      EXPECT_EQ(CharAt(v, 79, 23), 0xBD);
      const std::string title = page.title;
      const int start = 1 + (78 - static_cast<int>(title.size())) / 2;
      EXPECT_EQ(TextAt(v, 0, start, start + static_cast<int>(title.size()) - 1), title);
      EXPECT_EQ(TextAt(v, 0, 1, start - 1), std::string(static_cast<size_t>(start - 1), '\xC4'));
      EXPECT_EQ(CharAt(v, start + static_cast<int>(title.size()), 0), 0xC4);
      EXPECT_EQ(TextAt(v, 23, 1, 78), std::string(78, '\xC4'));
      for (int r = 1; r <= 22; ++r) {
        EXPECT_EQ(CharAt(v, 0, r), 0xBA);
        EXPECT_EQ(CharAt(v, 79, r), 0xBA);
      }
      for (int r = 0; r <= 23; ++r) EXPECT_TRUE(AttrSpan(v, r, 0, 79, attr)) << "row " << r;
      // The texts, and nothing below the last one.
      for (const Row& row : page.rows) {
        EXPECT_EQ(TextAt(v, row.interiorRow + 1, 1, 78), Padded(row.text, 78)) << "interior row " << row.interiorRow;
      }
      for (int r = page.lastRow + 1; r <= 21; ++r) {
        EXPECT_EQ(TextAt(v, r + 1, 1, 78), std::string(78, ' ')) << "interior row " << r;
      }
      EXPECT_NE(TextAt(v, page.lastRow + 1, 1, 78), std::string(78, ' '));
      EXPECT_FALSE(ui().MainWindow->visible);  // hidden while the page is up
      // Row 24 is not covered.
      EXPECT_EQ(v.RowText(24), before.RowText(24));
      EXPECT_TRUE(AttrSpan(v, 24, 0, 79, 0x4F));
    }
  }
}

TEST_F(HelpTest, AnyKeyClosesThePageAndGivesBackTheScreen) {
  struct Key {
    const char* name;
    KeyStroke stroke;
    const char* typed;  // bytes from the terminal instead of the stroke
  };
  const Key keys[] = {{"letter", {'x', 0x2D}, nullptr},
                      {"Enter", {13, 0x1C}, nullptr},
                      {"arrow", {0, 0x50}, nullptr},
                      {"F10", {0, 0x44}, nullptr},
                      {"F10 sent as SS3 Y", {}, "\x1bOY"},
                      {"F16 of the Linux console", {}, "\x1b[29~"},
                      {"arrow with an out-of-range parameter", {}, "\x1b[4294967297A"}};
  for (const PageCase& page : kPages) {
    for (const Key& key : keys) {
      SCOPED_TRACE(::testing::Message() << page.name << ", " << key.name);
      Fresh(false);
      if (key.typed != nullptr) {
        fx.keys.PushTyped(key.typed);
      } else {
        fx.keys.Push(key.stroke);
      }
      fx.keys.PushChar('n');  // the next key stays for whoever reads next
      page.command(ui());
      EXPECT_EQ(fx.video.cells, before.cells);
      EXPECT_EQ(ui().FirstOpenWindow(), ui().MainWindow);
      EXPECT_EQ(ui().LastOpenWindow(), ui().MainWindow);
      EXPECT_TRUE(ui().MainWindow->visible);
      // Both codes of an extended key were taken: the next code is the 'n'.
      EXPECT_EQ(ui().GetConsoleKey(), 'n');
    }
  }
}

// The program's menus with their real Help pages; the Function items only record.
std::vector<int> functionRuns;
Command RecordFunction(int item) {
  return [item] {
    functionRuns.push_back(item);
    return kStayOnBar;
  };
}
MenuTable HelpTable(Ui& ui) {
  return ProgramMenus(ui, FunctionCommands{RecordFunction(1), RecordFunction(2), RecordFunction(3), RecordFunction(4),
                                           RecordFunction(5)});
}

TEST_F(HelpTest, FromTheMenuThePageClosesBackToTheHelpDropDown) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> toPage, close;
    int item;
  };
  const Case cases[] = {
      {"Introduction by Enter", {{'r', 0}, {13, 0}}, {{'s', 0}}, 1},
      {"Getting Started by letter", {{'r', 0}, {'g', 0}}, {{0, 0x48}}, 2},
      {"I/O port configuration by arrows", {{'r', 0}, {0, 0x4F}, {0, 0x48}, {13, 0}}, {{27, 0}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The screen with the Help drop-down on the item, reached without a page.
    Fresh(false);
    functionRuns.clear();
    fx.keys.PushChar('r');
    for (int i = 1; i < c.item; ++i) fx.keys.PushScan(0x50);
    EXPECT_THROW(RunMenuBar(ui(), kMenuBarTitle, HelpTable(ui())), test::ScriptExhausted);
    const VideoMemory dropDown = fx.video;

    // The same through the page: its closing key must reach no menu.
    Fresh(false);
    for (const KeyStroke& k : c.toPage) fx.keys.Push(k);
    for (const KeyStroke& k : c.close) fx.keys.Push(k);
    EXPECT_THROW(RunMenuBar(ui(), kMenuBarTitle, HelpTable(ui())), test::ScriptExhausted);
    EXPECT_EQ(fx.video.cells, dropDown.cells);
    EXPECT_TRUE(functionRuns.empty());
  }
}

}  // namespace
}  // namespace qz
