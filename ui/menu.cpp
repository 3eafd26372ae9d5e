#include "ui/menu.h"

#include <cstring>

#include "ui/screen.h"
#include "ui/text.h"
#include "ui/window.h"

namespace qz {

namespace {

// Where the hardware cursor is parked while the bar, or a drop-down, waits.
constexpr int kBarCursorRow = 26;
constexpr int kListCursorRow = 50;

bool IsEndEntry(const MenuEntry& m) { return m.title == nullptr && m.key == 0; }

int MenuCount(const MenuEntry* table) {
  int n = 0;
  while (!IsEndEntry(table[n])) ++n;
  return n;
}

// Upper case for a..z only; every other code stays as it is.
int FoldUpper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

int ChangeCase(int key) {
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
  return key;
}

// The items, one per interior row from the top, then the cursor parked.
void PrintItems(WindowRecord* w, const char* const* items) {
  for (int i = 0; i < w->height - 2 && items[i] != nullptr; ++i) {
    WindowGoto(w, 0, i);
    WindowPrintf(w, "%s", items[i]);
  }
  SetCursor(0, kListCursorRow);
}

// Command `item` of a menu, or null when its list ends before it.
Command CommandAt(const MenuEntry& menu, int item) {
  for (int i = 0; menu.commands != nullptr && menu.commands[i] != nullptr; ++i) {
    if (i == item - 1) return menu.commands[i];
  }
  return nullptr;
}

void UseMenuColors(Window w) {
  SetWindowColors(w, 4, 3, 0, 0);
  SetWindowColors(w, 2, 0, 3, 0);
}

}  // namespace

ItemMeasure MeasureItems(const char* const* items) {
  ItemMeasure m{0, 0};
  for (; items[m.count] != nullptr; ++m.count) {
    const int len = static_cast<int>(std::strlen(items[m.count]));
    if (len > m.longest) m.longest = len;
  }
  return m;
}

void DrawMenuTitle(const MenuEntry* table, Window bar, int k, bool highlighted) {
  WindowRecord* w = FindWindow(bar);
  if (w != nullptr) {
    if (highlighted) w->attr[3] = w->attr[2];
    WindowGoto(w, 12 * k - 11, 0);
    WindowPuts(w, table[k - 1].title);
    w->attr[3] = w->attr[4];
  }
  SetCursor(0, kBarCursorRow);
}

int MoveMenuHighlight(const MenuEntry* table, Window bar, int current, int key) {
  const int last = MenuCount(table);
  if (key == KeyLeft) {
    DrawMenuTitle(table, bar, current, false);
    current = current == 1 ? last : current - 1;
    DrawMenuTitle(table, bar, current, true);
  } else if (key == KeyRight) {
    DrawMenuTitle(table, bar, current, false);
    current = current == last ? 1 : current + 1;
    DrawMenuTitle(table, bar, current, true);
  }
  return current;
}

int SelectMenu(const MenuEntry* table, Window bar, int current) {
  DrawMenuTitle(table, bar, current, true);
  for (;;) {
    const int key = ReadKey();
    if (key == KeyEnter || key == KeyDown) return current;
    if (key == KeyLeft || key == KeyRight) {
      current = MoveMenuHighlight(table, bar, current, key);
      continue;
    }
    const int folded = FoldUpper(key);
    for (int j = 1; !IsEndEntry(table[j - 1]); ++j) {
      if (table[j - 1].key == folded) {
        DrawMenuTitle(table, bar, current, false);
        DrawMenuTitle(table, bar, j, true);
        return j;
      }
    }
  }
}

int RunPickList(Window window, const char* const* items, int startItem, const char* itemKeys) {
  WindowRecord* w = FindWindow(window);
  if (w == nullptr) return 0;
  const int n = MeasureItems(items).count;
  int s = startItem;
  w->selectionRow = static_cast<int16_t>(s);
  PrintItems(w, items);
  for (;;) {
    PaintSelectionRow(w, w->attr[2]);
    const int key = ReadKey();
    if (key == KeyUp || key == KeyDown || key == KeyHome || key == KeyEnd) {
      PaintSelectionRow(w, w->attr[3]);
      if (key == KeyUp) {
        s = s == 1 ? n : s - 1;
      } else if (key == KeyDown) {
        s = s == n ? 1 : s + 1;
      } else {
        const int target = key == KeyHome ? 1 : n;
        if (s != target) {
          ClearWindow(w);
          PrintItems(w, items);
          s = target;
        }
      }
      w->selectionRow = static_cast<int16_t>(s);
      continue;
    }
    if (key == KeyEnter || key == KeyEsc || key == KeyLeft || key == KeyRight) {
      PaintSelectionRow(w, w->attr[3]);
      if (key == KeyEnter) return s;
      if (key == KeyEsc) return 0;
      return key;
    }
    // An item letter runs its item at once, wherever the highlight is.
    for (int j = 0; itemKeys != nullptr && itemKeys[j] != '\0'; ++j) {
      const int letter = static_cast<unsigned char>(itemKeys[j]);
      if (letter == key || letter == ChangeCase(key)) return j + 1;
    }
  }
}

int RunDropDown(const MenuEntry* table, Window bar, int* current, int startItem) {
  for (;;) {
    const MenuEntry& menu = table[*current - 1];
    const ItemMeasure m = MeasureItems(menu.items);
    Window dd = OpenWindow(12 * *current - 11, 2, m.count + 2, m.longest + 2);
    // Without memory for the list, act as if it had been left with Esc: a
    // null handle would otherwise stand for the bar itself.
    if (dd == nullptr) return 0;
    UseMenuColors(dd);
    SetWindowBorder(dd, 5);
    ShowWindow(dd);
    const int r = RunPickList(dd, menu.items, startItem, menu.itemKeys);
    CloseWindow(dd);
    if (r != KeyLeft && r != KeyRight) return r;
    *current = MoveMenuHighlight(table, bar, *current, r);
    startItem = 1;
  }
}

void RunMenuBar(const char* title, const MenuEntry* table) {
  SetCursor(0, kBarCursorRow);
  Window bar = OpenWindow(0, 0, 3, 80);
  SetWindowTitle(bar, title);
  SetWindowBorder(bar, 1);
  UseMenuColors(bar);
  ShowWindow(bar);
  for (int k = 0; !IsEndEntry(table[k]); ++k) WindowPrintf(bar, " %-10.10s ", table[k].title);
  int current = 1;
  DrawMenuTitle(table, bar, 1, true);
  for (;;) {
    current = SelectMenu(table, bar, current);
    int item = 1;
    while ((item = RunDropDown(table, bar, &current, item)) != 0) {
      HideWindow(bar);
      const Command command = CommandAt(table[current - 1], item);
      if (command != nullptr) command();
      ShowWindow(bar);
    }
  }
}

}  // namespace qz
