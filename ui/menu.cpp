// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/menu.h"

#include <cstring>

#include "ui/ui.h"

namespace qz {

namespace {

// Where the hardware cursor is parked while the bar, or a drop-down, waits.
constexpr int kBarCursorRow = 26;
constexpr int kListCursorRow = 50;

// Menu k (from 1) owns 12 columns of the bar: interior column 12 (k - 1) on,
// screen column 12 k - 11. Its title is printed, and its drop-down opens, there.
constexpr int kMenuFieldWidth = 12;
// For k = 2 this gives 13. As an interior column that is just past the blank that starts the
// field; as the column of the drop-down's frame it puts the first item column at 14, right below
// the title's first character.
int MenuFieldColumn(int k) { return kMenuFieldWidth * k - (kMenuFieldWidth - 1); }

int MenuCount(const MenuTable& table) { return static_cast<int>(table.size()); }

// Upper case for a..z only; every other code stays as it is.
int FoldUpper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// Lets an item letter match whichever case is typed, even if the letter in the table is lower
// case.
int ChangeCase(int key) {
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
  return key;
}

// The items, one per interior row from the top, then the cursor parked.
void PrintItems(Ui& ui, WindowRecord* w, const std::vector<MenuItem>& items) {
  // height - 2 is the number of interior rows; items beyond it are not printed.
  for (int i = 0; i < w->height - 2 && i < static_cast<int>(items.size()); ++i) {
    ui.WindowGoto(w, 0, i);
    ui.WindowPrintf(w, "%s", ShownItemText(items[static_cast<size_t>(i)].text).c_str());
  }
  ui.SetCursor(0, kListCursorRow);
}

// Command `item` of a menu, or null when its list ends before it.
const Command* CommandAt(const MenuEntry& menu, int item) {
  // Items count from 1. Null covers both a number outside the list and an item with an empty
  // command; RunMenuBar then runs nothing and opens the list again.
  if (item < 1 || item > static_cast<int>(menu.items.size())) return nullptr;
  const Command& command = menu.items[static_cast<size_t>(item - 1)].command;
  return command ? &command : nullptr;
}

void UseMenuColors(Ui& ui, Window w) {
  // The call for all elements has to come first, or it would overwrite the highlight colours. With
  // MonoDisplay set both requests are refused, and the window keeps the attributes OpenWindow gave
  // it.
  ui.SetWindowColors(w, kAllElements, color::Cyan, color::Black, 0);
  ui.SetWindowColors(w, kHighlightAttr, color::Black, color::Cyan, 0);
}

}  // namespace

std::string ShownItemText(const char* marked) {
  std::string shown;
  for (const char* p = marked; *p != '\0'; ++p) {
    if (*p != '~') shown += *p;
  }
  return shown;
}

char ItemLetter(const char* marked) {
  // Only the first tilde counts: " ~Q~. Quit " gives 'Q'. A tilde at the end of the text, or two
  // in a row, gives no letter.
  const char* mark = std::strchr(marked, '~');
  return mark != nullptr && mark[1] != '\0' && mark[1] != '~' ? mark[1] : '\0';
}

ItemMeasure MeasureItems(const std::vector<MenuItem>& items) {
  ItemMeasure m{0, 0};
  for (const MenuItem& item : items) {
    const int len = static_cast<int>(ShownItemText(item.text).size());
    if (len > m.longest) m.longest = len;
    ++m.count;
  }
  return m;
}

void DrawMenuTitle(Ui& ui, const MenuTable& table, Window bar, int k, bool highlighted) {
  WindowRecord* w = ui.FindWindow(bar);
  if (w != nullptr) {
    // WindowPuts prints in the text attribute, so the highlight attribute is lent to it for this
    // one title. The copy in kAppliedTextAttr, which RedrawWindow keeps equal to the text
    // attribute, restores it below.
    if (highlighted) w->attr[kTextAttr] = w->attr[kHighlightAttr];
    ui.WindowGoto(w, MenuFieldColumn(k), 0);
    ui.WindowPuts(w, table[static_cast<size_t>(k - 1)].title);
    w->attr[kTextAttr] = w->attr[kAppliedTextAttr];
  }
  ui.SetCursor(0, kBarCursorRow);
}

int MoveMenuHighlight(Ui& ui, const MenuTable& table, Window bar, int current, int key) {
  const int last = MenuCount(table);
  if (key == KeyLeft) {
    DrawMenuTitle(ui, table, bar, current, false);
    // Wraps round at both ends: with two menus, Left from menu 1 goes to menu 2. The old title is
    // redrawn plain before current changes, since its number is needed for that.
    current = current == 1 ? last : current - 1;
    DrawMenuTitle(ui, table, bar, current, true);
  } else if (key == KeyRight) {
    DrawMenuTitle(ui, table, bar, current, false);
    current = current == last ? 1 : current + 1;
    DrawMenuTitle(ui, table, bar, current, true);
  }
  return current;
}

int SelectMenu(Ui& ui, const MenuTable& table, Window bar, int current) {
  DrawMenuTitle(ui, table, bar, current, true);
  for (;;) {
    const int key = ui.ReadKey();
    // Leaving the loop means the menu is to be opened. Keys that match nothing, Esc among them,
    // are ignored, so the bar itself cannot be cancelled.
    if (key == KeyEnter || key == KeyDown) return current;
    if (key == KeyLeft || key == KeyRight) {
      current = MoveMenuHighlight(ui, table, bar, current, key);
      continue;
    }
    const int folded = FoldUpper(key);
    for (int j = 1; j <= MenuCount(table); ++j) {
      // Only the typed key is folded, so a table key in lower case would never match.
      if (table[static_cast<size_t>(j - 1)].key == folded) {
        DrawMenuTitle(ui, table, bar, current, false);
        DrawMenuTitle(ui, table, bar, j, true);
        return j;
      }
    }
  }
}

int RunPickList(Ui& ui, Window window, const std::vector<MenuItem>& items, int startItem) {
  WindowRecord* w = ui.FindWindow(window);
  if (w == nullptr) return 0;
  const int n = MeasureItems(items).count;
  int s = startItem;
  // The selection row counts from the frame, which is row 0, so item s lies on row s.
  w->selectionRow = static_cast<int16_t>(s);
  PrintItems(ui, w, items);
  for (;;) {
    ui.PaintSelectionRow(w, w->attr[kHighlightAttr]);
    const int key = ui.ReadKey();
    if (key == KeyUp || key == KeyDown || key == KeyHome || key == KeyEnd) {
      // Has to come before selectionRow changes, because the painting works on the row stored
      // there; otherwise the old row would stay highlighted.
      ui.PaintSelectionRow(w, w->attr[kTextAttr]);
      if (key == KeyUp) {
        s = s == 1 ? n : s - 1;
      } else if (key == KeyDown) {
        s = s == n ? 1 : s + 1;
      } else {
        const int target = key == KeyHome ? 1 : n;
        if (s != target) {
          ui.ClearWindow(w);
          PrintItems(ui, w, items);
          s = target;
        }
      }
      w->selectionRow = static_cast<int16_t>(s);
      continue;
    }
    // One int carries three kinds of result: an item from 1 to n, 0 for Esc, or the key code 203
    // or 205 for Left or Right. A list must therefore stay shorter than 203 items.
    if (key == KeyEnter || key == KeyEsc || key == KeyLeft || key == KeyRight) {
      ui.PaintSelectionRow(w, w->attr[kTextAttr]);
      if (key == KeyEnter) return s;
      if (key == KeyEsc) return 0;
      return key;
    }
    // An item letter runs its item at once, wherever the highlight is.
    for (size_t j = 0; j < items.size(); ++j) {
      const int letter = static_cast<unsigned char>(ItemLetter(items[j].text));
      if (letter != 0 && (letter == key || letter == ChangeCase(key))) return static_cast<int>(j) + 1;
    }
  }
}

int RunDropDown(Ui& ui, const MenuTable& table, Window bar, int* current, int startItem) {
  for (;;) {
    const MenuEntry& menu = table[static_cast<size_t>(*current - 1)];
    const ItemMeasure m = MeasureItems(menu.items);
    // The extra 2 is the frame on both sides. The Function menu has 5 items, the longest 28
    // characters without tildes, so its window is 7 rows by 30 columns.
    Window dd = ui.OpenWindow(MenuFieldColumn(*current), 2, m.count + 2, m.longest + 2);
    // Without memory for the list, act as if it had been left with Esc: a
    // null handle would otherwise stand for the bar itself.
    if (dd == nullptr) return 0;
    UseMenuColors(ui, dd);
    ui.SetWindowBorder(dd, 5);
    ui.ShowWindow(dd);
    const int r = RunPickList(ui, dd, menu.items, startItem);
    ui.CloseWindow(dd);
    // Left and Right do not end the call: they move the bar's highlight and open the neighbouring
    // list at its first item. The caller sees the new menu through *current.
    if (r != KeyLeft && r != KeyRight) return r;
    *current = MoveMenuHighlight(ui, table, bar, *current, r);
    startItem = 1;
  }
}

int RunMenuBar(Ui& ui, const char* title, const MenuTable& table) {
  ui.SetCursor(0, kBarCursorRow);
  Window bar = ui.OpenWindow(0, 0, 3, 80);
  ui.SetWindowTitle(bar, title);
  ui.SetWindowBorder(bar, 1);
  UseMenuColors(ui, bar);
  ui.ShowWindow(bar);
  // One blank, ten title characters and one blank make up the 12 columns of kMenuFieldWidth.
  // DrawMenuTitle later prints the title uncut, so a title longer than ten characters would run
  // out of its field.
  for (const MenuEntry& menu : table) ui.WindowPrintf(bar, " %-10.10s ", menu.title);
  int current = 1;
  DrawMenuTitle(ui, table, bar, 1, true);
  for (;;) {
    current = SelectMenu(ui, table, bar, current);
    int item = 1;
    // The item just run becomes the start item, so the list reopens with the highlight on it; 0
    // goes back to choosing on the bar.
    while ((item = RunDropDown(ui, table, bar, &current, item)) != 0) {
      // The drop-down is already closed, so hiding the bar gives the command the screen as it was
      // before the menu. A command that leaves returns with the bar hidden but still open; the Ui
      // destructor closes it.
      ui.HideWindow(bar);
      if (const Command* command = CommandAt(table[static_cast<size_t>(current - 1)], item)) {
        const CommandResult result = (*command)();
        if (result.leave) return result.status;
      }
      ui.ShowWindow(bar);
    }
  }
}

}  // namespace qz
