// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/main_screen.h"
#include "link/port_link.h"
#include "platform/terminal/keyboard.h"
#include "tests/support/program_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::ProgramFixture;
using test::ScriptExhausted;

// The quit box: screen column 20, row 7, 38 x 3; its only interior row is row 8.
constexpr int kBoxRow = 8;
// One to the right of the frame's left edge at column 20; the frame takes two of the 38 columns,
// which leaves 36 for text.
constexpr int kBoxInteriorCol = 21;
// Compared with the screen cell by cell, so it must match the program's text exactly. It has 35
// characters, one fewer than the interior.
constexpr const char* kQuestion = " Do yo really want to quit (Y/N) ? ";

class QuitTest : public ::testing::Test {
 protected:
  ProgramFixture fx;
  // Leaves the state of a running program: main screen open and port active. The trace is cleared
  // last, so the writes of ActivatePort don't count and a test sees just what QuitProgram sends.
  void SetUp() override {
    fx.program.settings.PortIndex = 2;
    fx.link.PortBase = 0x278;
    OpenMainScreen(fx.ui);
    fx.link.ActivatePort();
    fx.trace.lines.clear();
  }
  std::string BoxText() const { return fx.video.RowText(kBoxRow).substr(kBoxInteriorCol, 36); }
};

TEST_F(QuitTest, BoxAsksTheQuestionWithTheCursorAfterTheQuestionMark) {
  // The exception passes out of QuitProgram while it waits for a key, which leaves the box on the
  // screen for the checks below.
  EXPECT_THROW(QuitProgram(fx.program), ScriptExhausted);  // no key typed: the box waits
  EXPECT_EQ(BoxText(), std::string(kQuestion) + " ");
  // A cell holds the character in its low byte and the colour attribute in its high byte.
  EXPECT_EQ(fx.video.At(20, 7) & 0xFF, 0xC9) << "frame style 1 is the double line";
  // The opposite corner of the 38 x 3 box: column 20 + 38 - 1, row 7 + 3 - 1.
  EXPECT_EQ(fx.video.At(57, 9) & 0xFF, 0xBC);
  // The question mark is at offset 33 of the text, so the cursor stands on the blank right behind
  // it, at column 55.
  EXPECT_EQ(fx.video.cursorCol, kBoxInteriorCol + 34);
  EXPECT_EQ(fx.video.cursorRow, kBoxRow);
  EXPECT_TRUE(fx.trace.lines.empty()) << "nothing reaches the port before the answer";
}

struct ColourCase {
  const char* name;
  int mode;
  uint16_t mono;
  // Background in the high four bits, foreground in the low four: 0x47 is red (4) behind light
  // grey (7).
  uint8_t attribute;
};

TEST_F(QuitTest, BoxColoursFollowTheDisplay) {
  const ColourCase cases[] = {
      {"colour: light grey on red", 3, 0, 0x47},
      {"monochrome adapter: black on light grey", 7, 0, 0x70},
      {"/BW on colour: red refused, defaults kept", 3, 1, 0x0F},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    fx.video.mode = c.mode;
    fx.ui.MonoDisplay = c.mono;
    EXPECT_THROW(QuitProgram(fx.program), ScriptExhausted);
    // One column into the interior is the "D" of the question, so this looks at a text cell, not
    // at padding.
    EXPECT_EQ(fx.video.At(kBoxInteriorCol + 1, kBoxRow) >> 8, c.attribute);
    EXPECT_EQ(fx.video.At(20, 7) >> 8, c.attribute) << "frame";
    // The exception left the box open; without this the next case would open its box on top of it.
    fx.ui.CloseWindow(nullptr);
  }
}

struct RefusalCase {
  const char* name;
  // Character code first, then scan code; a key without a character, such as an arrow, has 0 as
  // its first code.
  KeyStroke key;
};

TEST_F(QuitTest, AnyOtherKeyClosesTheBoxAndChangesNothing) {
  const RefusalCase cases[] = {
      {"Enter", {13, 0x1C}},
      {"Esc", {27, 0x01}},
      {"N", {'N', 0x31}},
      {"q", {'q', 0x10}},
      {"arrow up", {0, scan::Up}},
      {"F1", {0, scan::F1}},
      {"a key the PC lacks", {0, scan::Unknown}},
  };
  // Taken once, before the first box, so a cell that one case fails to restore also shows up in
  // the cases after it.
  const auto screenBefore = fx.video.cells;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    fx.keys.Push(c.key);
    fx.keys.PushChar('x');  // must still be there: an extended key is consumed whole
    EXPECT_FALSE(QuitProgram(fx.program).leave) << "any other key stays on the bar";
    EXPECT_EQ(fx.video.cells, screenBefore);
    EXPECT_EQ(fx.ui.LastOpenWindow(), fx.ui.MainWindow) << "the box is closed";
    EXPECT_EQ(fx.keys.Pending(), 1u);
    // Takes the 'x' out again, so the next case starts with an empty queue.
    EXPECT_EQ(fx.ui.GetConsoleKey(), 'x');
    EXPECT_TRUE(fx.files.files.empty());
    EXPECT_TRUE(fx.trace.lines.empty());
    // SetUp activated the port, and a refused quit must leave it that way.
    EXPECT_TRUE(fx.link.PortActive());
  }
}

struct ConfirmCase {
  const char* name;
  char key;
  uint16_t portIndex;
  bool accessExists;
};

TEST_F(QuitTest, YesSavesThePortClearsTheScreenIdlesThePortAndExitsWithZero) {
  const ConfirmCase cases[] = {
      {"Y, no access.dat", 'Y', 1, false},
      {"y, access.dat present", 'y', 0, true},
      {"Y, access.dat present", 'Y', 2, true},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of the case before must go, or the check that access.dat is not created would find an
    // old one.
    fx.files.files.clear();
    if (c.accessExists) fx.files.files["access.dat"] = "2\r\n";
    fx.program.settings.PortIndex = c.portIndex;
    // The index is what gets saved and the base is where the idle byte goes, so both are set from
    // the same table entry. The port is activated again because the previous case ended with it
    // idle.
    fx.link.PortBase = PortTable[c.portIndex];
    fx.link.ActivatePort();
    fx.trace.lines.clear();
    fx.keys.PushChar(c.key);

    const CommandResult result = QuitProgram(fx.program);
    EXPECT_TRUE(result.leave) << "Quit leaves the bar; main ends the program";
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fx.process.reports.empty());

    const std::string expected = std::string(1, static_cast<char>('0' + c.portIndex)) + "\r\n";
    EXPECT_EQ(fx.files.files["QZCHECK.dat"], expected);
    if (c.accessExists) {
      // The old content is as long as the new, three bytes, so overwriting in place leaves no tail
      // here.
      EXPECT_EQ(fx.files.files["access.dat"], expected);
    } else {
      EXPECT_EQ(fx.files.files.count("access.dat"), 0u) << "access.dat is never created";
    }

    for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(fx.video.RowText(r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(fx.video.At(40, 20) >> 8, 0x07);

    char idle[16];
    // The control register lies two above the base: for base 0x278 the line is "out 027A E4".
    std::snprintf(idle, sizeof idle, "out %04X E4", PortTable[c.portIndex] + 2);
    EXPECT_EQ(fx.trace.lines, std::vector<std::string>{idle})
        << "the idle control byte is the only and last port write";
    EXPECT_FALSE(fx.link.PortActive());

    // Quit does not close its box; put the window stack back for the next case.
    fx.ui.CloseWindow(nullptr);
    fx.ui.ShowWindow(fx.ui.MainWindow);
  }
}

// A save that fails leaves that file as it was, the other is still saved, and
// the exit reports each failure and ends with status 1.
TEST_F(QuitTest, AFailedSaveIsReportedAtTheExitWithStatusOne) {
  struct Case {
    const char* name;
    // Names of the files whose save fails; the loop turns each into an entry of the fixture's
    // failures map with the error text.
    std::vector<std::string> failing;
    // Compared as a whole list, so the order counts: access.dat is reported before QZCHECK.dat
    // when both fail.
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"QZCHECK.dat", {"QZCHECK.dat"}, {"qzcheck: QZCHECK.dat not saved: No space left on device"}},
      {"access.dat", {"access.dat"}, {"qzcheck: access.dat not saved: No space left on device"}},
      {"both",
       {"access.dat", "QZCHECK.dat"},
       {"qzcheck: access.dat not saved: No space left on device",
        "qzcheck: QZCHECK.dat not saved: No space left on device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx.process.reports.clear();
    // access.dat starts longer than the new text, so a save that works gives "1\r\n2\r\n" and one
    // that fails keeps "0002\r\n"; the two can't be confused.
    fx.files.files = {{"QZCHECK.dat", "2\r\n"}, {"access.dat", "0002\r\n"}};
    fx.files.failures.clear();
    for (const std::string& f : c.failing) fx.files.failures[f] = "No space left on device";
    fx.program.settings.PortIndex = 1;
    fx.link.PortBase = PortTable[1];
    fx.link.ActivatePort();
    fx.trace.lines.clear();
    fx.keys.PushChar('y');

    const CommandResult result = QuitProgram(fx.program);
    EXPECT_TRUE(result.leave);
    // One failed file is enough for status 1, and a second doesn't raise it; the program still
    // leaves.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fx.process.reports, c.reports);
    const bool mainFails = fx.files.failures.count("QZCHECK.dat") > 0;
    const bool accessFails = fx.files.failures.count("access.dat") > 0;
    EXPECT_EQ(fx.files.files["QZCHECK.dat"], mainFails ? "2\r\n" : "1\r\n");
    EXPECT_EQ(fx.files.files["access.dat"], accessFails ? "0002\r\n" : "1\r\n2\r\n");
    for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(fx.video.RowText(r), std::string(80, ' ')) << "row " << r;
    EXPECT_FALSE(fx.link.PortActive()) << "the port is idled all the same";

    fx.ui.CloseWindow(nullptr);
    fx.ui.ShowWindow(fx.ui.MainWindow);
  }
}

}  // namespace
}  // namespace qz
