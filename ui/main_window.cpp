// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/main_window.h"

#include "ui/ui.h"

namespace qz {

void OpenMainWindow(Ui& ui, MainWindowPage page) {
  ui.ClearScreen();
  // Row 50 lies below the 25 screen rows, which keeps the cursor out of sight.
  ui.SetCursor(0, 50);
  ui.MainWindow = ui.OpenWindow(0, 13, 11, 80);
  ui.StylePageWindow(ui.MainWindow, nullptr);
  // The page goes into the still hidden window's image, so ShowWindow brings up frame and text
  // together.
  ShowMainWindowPage(ui, page);
  ui.ShowWindow(ui.MainWindow);
}

void ShowMainWindowPage(Ui& ui, MainWindowPage page) {
  ui.ClearWindow(ui.MainWindow);
  for (const PlacedText& t : page) {
    ui.WindowGoto(ui.MainWindow, 0, t.row);
    ui.WindowPuts(ui.MainWindow, t.text);
  }
  ui.SetCursor(50, 50);
}

}  // namespace qz
