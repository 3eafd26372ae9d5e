// What the program's menu table must hold: on the bar, the menu's key and then
// an item's letter run the command of that item. The bar is driven with the
// table's own titles, items and letters; each command is swapped for one that
// notes which item ran, and that item's command is then compared.
#include "app/menu_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "selftest/selftest.h"
#include "tests/support/fakes.h"
#include "tests/support/param_names.h"
#include "ui/help.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/menu_items.h"

namespace qz {
namespace {

// An item of the table: menu and item, both from 0.
using Place = std::pair<int, int>;

constexpr int kMaxMenus = 4;
constexpr int kMaxItems = 8;

std::vector<Place> ran;

template <int Menu, int Item>
void Note() {
  ran.emplace_back(Menu, Item);
}

template <int Menu, size_t... Item>
constexpr std::array<Command, sizeof...(Item)> NotesOf(std::index_sequence<Item...>) {
  return {Note<Menu, static_cast<int>(Item)>...};
}

template <size_t... Menu>
constexpr std::array<std::array<Command, kMaxItems>, sizeof...(Menu)> AllNotes(std::index_sequence<Menu...>) {
  return {NotesOf<static_cast<int>(Menu)>(std::make_index_sequence<kMaxItems>())...};
}

const auto kNotes = AllNotes(std::make_index_sequence<kMaxMenus>());

int MenuCount() {
  int n = 0;
  while (MenuTable[n].title != nullptr) ++n;
  return n;
}

int ItemCount(int menu) {
  int n = 0;
  while (MenuTable[menu].items[n] != nullptr) ++n;
  return n;
}

// The letter an item shows in front of its text (" T. Textool self-test": 'T').
char ShownLetter(const char* item) {
  while (*item == ' ') ++item;
  return item[0] != '\0' && item[1] == '.' ? item[0] : '\0';
}

class MenuTableTest : public ::testing::Test {
 protected:
  test::PlatformFixture fx;
  std::vector<std::vector<Command>> notes;  // per menu, ended by a null command
  std::vector<MenuEntry> noting;            // MenuTable with those commands

  void SetUp() override {
    ran.clear();
    const int menus = MenuCount();
    ASSERT_LE(menus, kMaxMenus);
    for (int m = 0; m < menus; ++m) {
      const int items = ItemCount(m);
      ASSERT_LE(items, kMaxItems);
      notes.emplace_back(kNotes[m].begin(), kNotes[m].begin() + items);
      notes.back().push_back(nullptr);
    }
    for (int m = 0; m < menus; ++m) {
      MenuEntry e = MenuTable[m];
      e.commands = notes[m].data();
      noting.push_back(e);
    }
    noting.push_back(MenuTable[menus]);
  }

  // Types the keys into a fresh bar, which runs until they are used up; gives the items that ran.
  std::vector<Place> Run(const std::string& keys) {
    test::ResetProgramState();
    OpenMainScreen();
    ran.clear();
    fx.keys.PushText(keys);
    EXPECT_THROW(RunMenuBar(kMenuBarTitle, noting.data()), test::ScriptExhausted);
    return ran;
  }
};

TEST_F(MenuTableTest, EveryItemsShownLetterRunsThatItemInEitherCase) {
  for (int m = 0; m < MenuCount(); ++m) {
    const char menuKey = static_cast<char>(MenuTable[m].key);
    for (int i = 0; i < ItemCount(m); ++i) {
      const char letter = ShownLetter(MenuTable[m].items[i]);
      SCOPED_TRACE(std::string("menu ") + menuKey + ", item " + std::to_string(i + 1) + ", letter " + letter);
      ASSERT_NE(letter, '\0') << "the item shows its letter";
      EXPECT_EQ(Run({menuKey, letter}), (std::vector<Place>{{m, i}}));
      if (letter >= 'A' && letter <= 'Z') {
        EXPECT_EQ(Run({menuKey, static_cast<char>(letter - 'A' + 'a')}), (std::vector<Place>{{m, i}}));
      }
    }
  }
}

// A command of the program, reached from the bar by the menu's key and the item's letter.
struct ItemCase {
  char menuKey;
  char letter;
  Command command;
  const char* name;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.menuKey << " then " << c.letter << " runs " << c.name; }

const ItemCase kItems[] = {
    {'F', 'T', RunSelfTest, "RunSelfTest"},
    {'F', 'L', RunSelfTestLoop, "RunSelfTestLoop"},
    {'F', 'C', ChangeIoBaseAddress, "ChangeIoBaseAddress"},
    {'F', 'D', RunDosShell, "RunDosShell"},
    {'F', 'Q', QuitProgram, "QuitProgram"},
    {'R', 'I', HelpIntroduction, "HelpIntroduction"},
    {'R', 'G', HelpGettingStarted, "HelpGettingStarted"},
    {'R', 'D', HelpDiagnostic, "HelpDiagnostic"},
    {'R', 'C', HelpIoPortConfiguration, "HelpIoPortConfiguration"},
    {'R', 'S', HelpDosShellAndQuit, "HelpDosShellAndQuit"},
};

class MenuItemTest : public MenuTableTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MenuItemTest, TheMenuKeyThenTheLetterRunsTheCommand) {
  const ItemCase& c = GetParam();
  const std::vector<Place> places = Run({c.menuKey, c.letter});
  ASSERT_EQ(places.size(), 1u) << "one item ran";
  const auto [m, i] = places[0];
  EXPECT_EQ(MenuTable[m].commands[i], c.command);
  EXPECT_EQ(ShownLetter(MenuTable[m].items[i]), c.letter) << "the item shows the letter that runs it";
}

INSTANTIATE_TEST_SUITE_P(Commands, MenuItemTest, ::testing::ValuesIn(kItems),
                         [](const ::testing::TestParamInfo<ItemCase>& info) {
                           const ItemCase& c = info.param;
                           return test::ParamName(std::string{c.menuKey, ' ', c.letter, ' '} + c.name);
                         });

TEST_F(MenuTableTest, HoldsTheseItemsOnlyAndEndsAfterItsMenus) {
  int items = 0;
  for (int m = 0; m < MenuCount(); ++m) {
    EXPECT_EQ(std::strchr(MenuTable[m].title, '%'), nullptr) << "a title is no format text";
    EXPECT_EQ(MenuTable[m].commands[ItemCount(m)], nullptr) << "the commands end with the items";
    items += ItemCount(m);
  }
  EXPECT_EQ(items, static_cast<int>(std::size(kItems)));
  const MenuEntry& end = MenuTable[MenuCount()];
  EXPECT_EQ(end.key, 0);
  EXPECT_EQ(end.items, nullptr);
  EXPECT_EQ(end.itemKeys, nullptr);
  EXPECT_EQ(end.commands, nullptr);
}

}  // namespace
}  // namespace qz
