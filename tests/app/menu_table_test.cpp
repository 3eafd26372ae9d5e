// SPDX-License-Identifier: GPL-2.0-or-later
// What the program's menu table must hold: on the bar, the menu's key and then
// an item's letter (in either case) run that item's command, seen by what the
// command does: the window it opens, the interpreter it starts, the status it
// leaves the bar with.
#include "app/menu_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_screen.h"
#include "app/menu_items.h"
#include "app/program.h"
#include "frontends/screen_runs.h"
#include "tests/support/param_names.h"
#include "tests/support/program_fixture.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace qz {
namespace {

// A command of the program, reached from the bar by the menu's key and the
// item's letter: a text on the screen as it waits for a key (empty: none, it
// returns to the bar at once), the tones it sounds and the shells it starts.
struct ItemCase {
  char menuKey;
  char letter;
  const char* name;
  const char* shows;
  size_t tones;
  size_t shells;
  bool keyLater = false;  // a key five minutes later ends what waits for one without limit
};

void PrintTo(const ItemCase& c, std::ostream* os) {
  *os << c.menuKey << " then " << c.letter << " runs " << c.name << ", which shows \"" << c.shows << "\", " << c.tones
      << " tones, " << c.shells << " shells";
}

const ItemCase kItems[] = {
    {'F', 'T', "RunSelfTest", " any key to start test.", 0, 0},
    // No box answers: the loop's first step fails, with the failure tones,
    // and the failure stays up until a key.
    {'F', 'L', "RunSelfTestLoop", "Step 1: TTL I/O test ...... BAD P1", 2, 0, true},
    {'F', 'C', "ChangeIoBaseAddress", " Change I/O base address ", 0, 0},
    {'F', 'D', "RunDosShell", "", 0, 1},
    {'F', 'Q', "QuitProgram", " Do yo really want to quit (Y/N) ? ", 0, 0},
    {'R', 'I', "HelpIntroduction", " Introduction ", 0, 0},
    {'R', 'G', "HelpGettingStarted", " Getting Started ", 0, 0},
    {'R', 'D', "HelpDiagnostic", " Diagnostic ", 0, 0},
    {'R', 'C', "HelpIoPortConfiguration", " I/O port configuration ", 0, 0},
    {'R', 'S', "HelpDosShellAndQuit", " DOS shell and Quit ", 0, 0},
};

// What the bar and its command did with the keys.
struct Ran {
  std::string screen;  // as the first key wait after the keys saw it
  bool left = false;   // the bar was left (else the script ran out in a key wait)
  size_t shells = 0;   // interpreters started
  size_t tones = 0;
};

Ran RunKeys(const std::string& keys, bool keyLater = false) {
  test::ProgramFixture fx;
  Ran ran;
  OpenMainScreen(fx.ui);
  fx.keys.PushText(keys);
  if (keyLater) fx.keys.PushChar('k', static_cast<uint64_t>(300 / kSecondsPerPass));
  fx.keys.beforeWait = [&] {
    if (fx.keys.Pending() == (keyLater ? 1u : 0u) && ran.screen.empty()) {
      for (int r = 0; r < 25; ++r) ran.screen += fx.video.RowText(r) + "\n";
    }
  };
  try {
    RunMenuBar(fx.ui, kMenuBarTitle, ProgramMenuTable(fx.program));
    ran.left = true;
  } catch (const test::ScriptExhausted&) {
  }
  ran.shells = fx.launcher.runs.size();
  ran.tones = fx.speaker.tones.size();
  return ran;
}

class MenuItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(MenuItemTest, TheMenuKeyThenTheLetterRunsTheCommand) {
  const ItemCase& c = GetParam();
  for (bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "lower case" : "upper case");
    const char letter = lower ? static_cast<char>(c.letter - 'A' + 'a') : c.letter;
    const Ran ran = RunKeys(std::string{c.menuKey, letter}, c.keyLater);
    const Ran bar = RunKeys(std::string{c.menuKey});
    if (*c.shows != '\0') {
      EXPECT_NE(ran.screen.find(c.shows), std::string::npos) << ran.screen;
    } else {
      EXPECT_EQ(ran.screen, bar.screen) << "back on the bar with its menu open";
    }
    EXPECT_FALSE(ran.left) << "only Quit with Y leaves the bar";
    EXPECT_EQ(ran.shells, c.shells);
    EXPECT_EQ(ran.tones, c.tones);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, MenuItemTest, ::testing::ValuesIn(kItems),
                         [](const ::testing::TestParamInfo<ItemCase>& info) {
                           const ItemCase& c = info.param;
                           return test::ParamName(std::string{c.menuKey, ' ', c.letter, ' '} + c.name);
                         });

TEST(MenuTable, QuitWithYesLeavesTheBarWithItsStatus) {
  for (bool saveFails : {false, true}) {
    test::ProgramFixture fx;
    if (saveFails) fx.files.failures["QZCHECK.dat"] = "Read-only file system";
    OpenMainScreen(fx.ui);
    fx.keys.PushText("Fqy");
    EXPECT_EQ(RunMenuBar(fx.ui, kMenuBarTitle, ProgramMenuTable(fx.program)), saveFails ? 1 : 0);
    EXPECT_FALSE(fx.link.PortActive()) << "the port is idled";
  }
}

TEST(MenuTable, HoldsTheseItemsOnly) {
  test::ProgramFixture fx;
  const MenuTable table = ProgramMenuTable(fx.program);
  size_t items = 0;
  for (const MenuEntry& m : table) {
    for (const MenuItem& i : m.items) {
      EXPECT_TRUE(static_cast<bool>(i.command)) << i.text << " has a command";
      EXPECT_NE(ItemLetter(i.text), '\0') << i.text << " shows its letter";
    }
    items += m.items.size();
  }
  EXPECT_EQ(items, std::size(kItems));
}

}  // namespace
}  // namespace qz
