// The program's own menu table: menus, letters, items and the command each
// item runs.
#include "app/menu_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "selftest/selftest.h"
#include "ui/help.h"
#include "ui/menu.h"

namespace qz {
namespace {

struct MenuCase {
  const char* title;
  char key;
  const char* itemKeys;
  std::vector<std::string> items;
  std::vector<Command> commands;
};

TEST(MenuTableTest, MenusItemsLettersAndCommands) {
  const MenuCase menus[] = {
      {" Function ",
       'F',
       "TLCDQ",
       {" T. Textool self-test       ", " L. Textool self-test loop  ", " C. Change I/O base address ",
        " D. DOS shell ", " Q. Quit "},
       {RunSelfTest, RunSelfTestLoop, ChangeIoBaseAddress, RunDosShell, QuitProgram}},
      {" Help ",
       'R',
       "IGDCS",
       {" I. Introduction ", " G. Getting Started ", " D. Diagnostic ", " C. I/O port Configuration ",
        " S. DOS Shell and Quit "},
       {HelpIntroduction, HelpGettingStarted, HelpDiagnostic, HelpIoPortConfiguration, HelpDosShellAndQuit}},
  };
  for (size_t m = 0; m < 2; ++m) {
    SCOPED_TRACE(menus[m].title);
    const MenuEntry& e = MenuTable[m];
    ASSERT_NE(e.title, nullptr);
    EXPECT_STREQ(e.title, menus[m].title);
    EXPECT_EQ(std::strchr(e.title, '%'), nullptr);  // printed as a format text
    EXPECT_EQ(e.key, menus[m].key);
    EXPECT_STREQ(e.itemKeys, menus[m].itemKeys);
    for (size_t i = 0; i < 5; ++i) {
      ASSERT_NE(e.items[i], nullptr);
      EXPECT_EQ(e.items[i], menus[m].items[i]) << "item " << i + 1;
      EXPECT_EQ(e.commands[i], menus[m].commands[i]) << "command " << i + 1;
    }
    EXPECT_EQ(e.items[5], nullptr);
    EXPECT_EQ(e.commands[5], nullptr);
  }
  EXPECT_EQ(MenuTable[2].title, nullptr);
  EXPECT_EQ(MenuTable[2].key, 0);
  EXPECT_EQ(MenuTable[2].items, nullptr);
  EXPECT_EQ(MenuTable[2].itemKeys, nullptr);
  EXPECT_EQ(MenuTable[2].commands, nullptr);
}

}  // namespace
}  // namespace qz
