// SPDX-License-Identifier: GPL-2.0-or-later
// The table-driven pull-down menu bar: the program's main loop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qz {

class Ui;
struct WindowRecord;
using Window = WindowRecord*;

// What the bar does once a command has run: stay (the bar comes back), or
// leave with the status the program ends with.
struct CommandResult {
  bool leave = false;
  int status = 0;
};
inline constexpr CommandResult kStayOnBar{};
inline CommandResult LeaveBar(int status) { return CommandResult{true, status}; }

using Command = std::function<CommandResult()>;

// One drop-down item: its text with the selection letter marked by tildes
// (" ~T~. Textool self-test"), shown without the marks, and its command.
struct MenuItem {
  const char* text;
  Command command;
};

struct MenuEntry {
  const char* title;  // printed as a format text, so it holds no "%"
  uint16_t key;       // the letter that selects the menu on the bar, upper case
  std::vector<MenuItem> items;
};
using MenuTable = std::vector<MenuEntry>;

struct ItemMeasure {
  int count;
  int longest;
};

// The item's text as shown (the marks taken out), and its letter (0: none).
std::string ShownItemText(const char* marked);
char ItemLetter(const char* marked);

// Runs the bar until a command leaves it: that command's status.
int RunMenuBar(Ui& ui, const char* title, const MenuTable& table);

// The steps RunMenuBar is built from: choosing a title on the bar, a
// drop-down with its pick list, moving the highlight, drawing a title.
int SelectMenu(Ui& ui, const MenuTable& table, Window bar, int current);
int RunDropDown(Ui& ui, const MenuTable& table, Window bar, int* current, int startItem);
int RunPickList(Ui& ui, Window w, const std::vector<MenuItem>& items, int startItem);
int MoveMenuHighlight(Ui& ui, const MenuTable& table, Window bar, int current, int key);
void DrawMenuTitle(Ui& ui, const MenuTable& table, Window bar, int k, bool highlighted);
ItemMeasure MeasureItems(const std::vector<MenuItem>& items);

}  // namespace qz
