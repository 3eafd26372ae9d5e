// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/main_screen.h"
#include "link/port_link.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/video.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/support/program_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::ProgramFixture;
using test::ScriptedKeyboard;
using test::ScriptExhausted;

// Interior cell (c, r) of the full-screen dialog window is screen cell (c + 1, r + 1).
std::string InteriorText(const VideoMemory& v, int c, int r, size_t length) {
  // Cell (19, 13), where the address line starts, is read from column 20 of screen row 14.
  return v.RowText(r + 1).substr(static_cast<size_t>(c + 1), length);
}

constexpr const char* kPresentLine = "\xFE\xFE\xFE  Programmer          existed  \xFE\xFE\xFE";
constexpr const char* kAbsentLine = "\xFE\xFE\xFE  Programmer does not exist  \xFE\xFE\xFE";
// The presence line from its first cell to the end of the interior row: the
// line and blanks, whatever stood there before.
constexpr size_t kPresenceCells = 78 - 16;
std::string PresenceRow(const char* line) {
  std::string row(line);
  // Pads to the 78 - 16 = 62 cells between the line's start at column 16 and the end of the
  // interior, so a comparison also catches leftovers of an earlier line.
  row.resize(kPresenceCells, ' ');
  return row;
}
const std::string kPresentRow = PresenceRow(kPresentLine);
const std::string kAbsentRow = PresenceRow(kAbsentLine);

// The two variable lines as they stood each time the dialog waited for a key.
struct Shown {
  std::string address;
  std::string presence;
};

// Stands in for the user's eyes: the dialog rewrites its lines between waits, and the screen left
// at the end would show just the last state.
class WatchingKeyboard : public ScriptedKeyboard {
 public:
  explicit WatchingKeyboard(const VideoMemory& video) : video_(video) {}
  std::vector<Shown> shown;
  KeyStroke WaitKey() override {
    // Recorded before the base class takes a key, so shown[i] is the screen as it stood before key
    // i, and a wait that throws is recorded too.
    shown.push_back({InteriorText(video_, 19, 13, 30), InteriorText(video_, 16, 15, kPresenceCells)});
    return ScriptedKeyboard::WaitKey();
  }

 private:
  // A reference, so each wait reads the screen as it is then; the video memory has to outlive the
  // keyboard.
  const VideoMemory& video_;
};

// Register resets in a trace: each starts by selecting register 0xE5, which
// the probe and the port switch never touch.
int ResetsIn(const std::vector<std::string>& trace) {
  int n = 0;
  for (const std::string& line : trace) {
    // A line such as "out 037A E5" is 4 + 4 + 3 = 11 characters long. The length is tested first,
    // because substr(8) throws on a line shorter than 8.
    if (line.size() == 11 && line.rfind("out ", 0) == 0 && line.substr(8) == " E5") ++n;
  }
  return n;
}

// Runs the dialog against a simulated programmer that answers at 378 alone, so the choice of port
// decides whether the presence line says yes or no. The members are in order of need: keys reads
// the screen of fx, and ui uses both.
class PortDialogTest : public ::testing::Test {
 protected:
  ProgramFixture fx;
  std::optional<sim::SimulatedProgrammer> box;
  WatchingKeyboard keys{fx.video};
  Ui ui{fx.video, keys};
  std::array<uint16_t, kScreenCols * kScreenRows> mainScreen{};

  void SetUp() override {
    std::string error;
    const std::optional<sim::Options> options = sim::ParseOptions("at=378", &error);
    // A fatal failure in SetUp keeps the test body from running without a box.
    ASSERT_TRUE(options) << error;
    box.emplace(*options, fx.clock);
    fx.UsePort(*box);

    // As start-up leaves it: port 2 active, nothing answering there.
    fx.program.settings.PortIndex = 2;
    // Index 2 and base 0x278 belong together, the dialog's line "2>  278"; a test that resets one
    // has to reset the other.
    fx.link.PortBase = 0x278;
    fx.program.ProgrammerPresent = 0;
    // Points the program at the Ui with the watching keyboard, so that the dialog's waits are
    // recorded.
    fx.program.ui = &ui;
    OpenMainScreen(ui);
    fx.link.ActivatePort();
    mainScreen = fx.video.cells;
    // Drops the accesses of the activation above; a trace then holds just what the dialog did.
    fx.trace.lines.clear();
  }

  void Type(std::initializer_list<KeyStroke> strokes) {
    for (const KeyStroke& k : strokes) keys.Push(k);
  }
};

TEST_F(PortDialogTest, DialogFillsTheScreenWithItsLinesInPlace) {
  // The exception leaves the dialog on the screen as it was at the wait, which is what the checks
  // below read.
  EXPECT_THROW(ChangeIoBaseAddress(fx.program), ScriptExhausted);  // waiting for the first key
  const VideoMemory& v = fx.video;
  // The title is 25 characters wide and starts at (80 - 25) / 2 = 27, centred in the top line.
  EXPECT_EQ(v.RowText(0).substr(27, 25), " Change I/O base address ");
  // A cell has the attribute in its high byte and the character in its low byte.
  EXPECT_EQ(v.At(27, 0) >> 8, 0x4E) << "title yellow on red";
  EXPECT_EQ(v.At(0, 0) & 0xFF, 0xD5) << "frame style 3";
  EXPECT_EQ(v.At(79, 24) & 0xFF, 0xBE);
  EXPECT_EQ(v.At(0, 0) >> 8, 0x31) << "frame blue on cyan";
  EXPECT_EQ(v.At(40, 10) >> 8, 0x31) << "interior blue on cyan";

  EXPECT_EQ(InteriorText(v, 0, 4, 40), "                        0>  3BC  (LPT1) ");
  EXPECT_EQ(InteriorText(v, 0, 5, 40), "                        1>  378  (LPT2) ");
  EXPECT_EQ(InteriorText(v, 0, 6, 40), "                        2>  278  (LPT3) ");
  EXPECT_EQ(InteriorText(v, 0, 22, 43), "Press <ESC> or <CR> key to go to main menu.");
  EXPECT_EQ(InteriorText(v, 19, 13, 31), "Current I/O base address : 278 ");
  EXPECT_EQ(InteriorText(v, 16, 15, kPresenceCells), kAbsentRow);
  EXPECT_EQ(InteriorText(v, 19, 17, 33), "Select number(0-2) ?             ");
  // Directly after the prompt: it starts on screen column 20 and is 20 characters long, so the
  // next free cell is column 40.
  EXPECT_EQ(v.cursorCol, 40);
  EXPECT_EQ(v.cursorRow, 18);
  for (int r : {0, 1, 2, 3, 7, 12, 14, 16, 21}) {
    EXPECT_EQ(InteriorText(v, 0, r, 78), std::string(78, ' ')) << "interior row " << r;
  }
  EXPECT_TRUE(fx.trace.lines.empty()) << "no port access before a choice";
}

TEST_F(PortDialogTest, EachDigitSwitchesAndProbesAtOnce) {
  // No Enter follows the digits: each one acts by itself. The second '1' in a row chooses the port
  // already in use.
  Type({{'1', 0x02}, {'0', 0x0B}, {'1', 0x02}, {'1', 0x02}, {27, 0x01}});
  ChangeIoBaseAddress(fx.program);
  // The first entry is the state SetUp left, the others what the digits made of it; Esc adds none,
  // as the dialog does not wait again after it.
  const std::vector<Shown> expected = {
      {"Current I/O base address : 278", kAbsentRow},
      {"Current I/O base address : 378", kPresentRow},
      // Written over the longer present line, the absent line leaves nothing of it.
      {"Current I/O base address : 3BC", kAbsentRow},
      {"Current I/O base address : 378", kPresentRow},
      {"Current I/O base address : 378", kPresentRow},
  };
  ASSERT_EQ(keys.shown.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys.shown[i].address, expected[i].address);
    EXPECT_EQ(keys.shown[i].presence, expected[i].presence);
  }
  EXPECT_EQ(fx.program.settings.PortIndex, 1);
  EXPECT_EQ(fx.link.PortBase, 0x378);
  EXPECT_EQ(fx.program.ProgrammerPresent, 1);
}

TEST_F(PortDialogTest, OldPortIsIdledBeforeTheNewOneIsActivated) {
  struct Case {
    char key;
    const char* idled;
    const char* activated;
  };
  // The cases form a chain: each begins on the port the one before chose. The writes go to base +
  // 2, so leaving 0x278 shows as 027A and taking 0x378 as 037A.
  const Case cases[] = {
      {'1', "out 027A E4", "out 037A 00"},
      {'0', "out 037A E4", "out 03BE 00"},
      {'0', "out 03BE E4", "out 03BE 00"},  // the port in use is taken again
      {'2', "out 03BE E4", "out 027A 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    fx.trace.lines.clear();
    keys.PushChar(c.key);
    EXPECT_THROW(ChangeIoBaseAddress(fx.program), ScriptExhausted);
    ASSERT_GE(fx.trace.lines.size(), 2u);
    EXPECT_EQ(fx.trace.lines[0], c.idled);
    EXPECT_EQ(fx.trace.lines[1], c.activated);
    EXPECT_EQ(ResetsIn(fx.trace.lines), 0) << "no reset between choices";
    // These ports have three hex digits, so their traced addresses begin with 0. If the "out 0"
    // and "in 0" lines add up to the whole trace, no "delay" line is in it.
    EXPECT_EQ(fx.trace.Matching("out 0").size() + fx.trace.Matching("in 0").size(), fx.trace.lines.size())
        << "the probe runs no delay";
    // The exception left the dialog open and this test has no handle to it, so it is closed here
    // and the main window brought back before the next case.
    ui.CloseWindow(nullptr);
    ui.ShowWindow(ui.MainWindow);
  }
}

TEST_F(PortDialogTest, LeavingKeysResetOnceOnTheLastPortAndRestoreTheScreen) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    uint16_t base;
  };
  const Case cases[] = {
      {"Esc", {{27, 0x01}}, 0x278},
      {"Enter", {{13, 0x1C}}, 0x278},
      {"Y after 1", {{'1', 0x02}, {'Y', 0x15}}, 0x378},
      {"y after 1 then 0", {{'1', 0x02}, {'0', 0x0B}, {'y', 0x15}}, 0x3BC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have ended on another port, and the expected bases assume a start on
    // 278.
    fx.program.settings.PortIndex = 2;
    fx.link.PortBase = 0x278;
    fx.trace.lines.clear();
    for (const KeyStroke& k : c.keys) keys.Push(k);
    ChangeIoBaseAddress(fx.program);

    EXPECT_EQ(ResetsIn(fx.trace.lines), 1);
    const std::vector<std::string>& t = fx.trace.lines;
    ASSERT_FALSE(t.empty());
    // Holds for each way of leaving, whether or not a port was chosen first.
    EXPECT_EQ(t.back(), "delay 50") << "the reset is the last thing done";
    char select[16];
    std::snprintf(select, sizeof select, "out %04X E5", c.base);
    // The count above covers resets on all ports; together the two show that the single reset went
    // to this one.
    EXPECT_EQ(fx.trace.Matching(select).size(), 1u) << "the reset runs on the port chosen last";

    EXPECT_EQ(fx.link.PortBase, c.base);
    EXPECT_EQ(ui.LastOpenWindow(), ui.MainWindow) << "the dialog window is closed";
    // Compares characters and attributes with the copy SetUp took before the dialog was opened.
    EXPECT_EQ(fx.video.cells, mainScreen);
    EXPECT_EQ(fx.video.cursorCol, 0);
    EXPECT_EQ(fx.video.cursorRow, 50);
    EXPECT_EQ(keys.Pending(), 0u);
  }
}

TEST_F(PortDialogTest, OtherKeysChangeNothing) {
  EXPECT_THROW(ChangeIoBaseAddress(fx.program), ScriptExhausted);
  // The dialog as it waits with no key pressed, the state the ignored keys have to leave
  // unchanged.
  const auto untouched = fx.video.cells;
  ui.CloseWindow(nullptr);
  ui.ShowWindow(ui.MainWindow);

  // '/' and '3' are the characters just before '0' and just after '2', so a digit range one too
  // wide on either side would show here.
  Type({{'3', 0x04},
        {'9', 0x0A},
        {'/', 0x35},
        {'n', 0x31},
        {'N', 0x31},
        {'q', 0x10},
        {' ', 0x39},
        {0, scan::F1},
        {0, scan::Up},
        {0, scan::Del},
        {0, scan::Unknown},
        {0xE0, scan::Down}});
  EXPECT_THROW(ChangeIoBaseAddress(fx.program), ScriptExhausted);
  // One wait in the first run, twelve for the keys above, and the one that finds the script empty:
  // 1 + 12 + 1 = 14.
  EXPECT_EQ(keys.waits, 14) << "every key read and the dialog kept waiting";
  EXPECT_EQ(fx.video.cells, untouched);
  EXPECT_TRUE(fx.trace.lines.empty());
  EXPECT_EQ(fx.program.settings.PortIndex, 2);
  EXPECT_EQ(fx.link.PortBase, 0x278);
  EXPECT_EQ(fx.program.ProgrammerPresent, 0);
}

}  // namespace
}  // namespace qz
