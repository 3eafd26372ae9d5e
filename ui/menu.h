// The table-driven pull-down menu bar: the program's main loop.
#pragma once
#include <cstdint>

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;

using Command = void (*)();

struct MenuEntry {
  const char* title;
  uint16_t key;
  const char* const* items;
  const char* itemKeys;
  const Command* commands;
};

struct ItemMeasure {
  int count;
  int longest;
};

[[noreturn]] void RunMenuBar(const char* title, const MenuEntry* table);

// The steps RunMenuBar is built from: choosing a title on the bar, a
// drop-down with its pick list, moving the highlight, drawing a title.
int SelectMenu(const MenuEntry* table, Window bar, int current);
int RunDropDown(const MenuEntry* table, Window bar, int* current, int startItem);
int RunPickList(Window w, const char* const* items, int startItem, const char* itemKeys);
int MoveMenuHighlight(const MenuEntry* table, Window bar, int current, int key);
void DrawMenuTitle(const MenuEntry* table, Window bar, int k, bool highlighted);
ItemMeasure MeasureItems(const char* const* items);

}  // namespace qz
