// SPDX-License-Identifier: GPL-2.0-or-later
// The background window (MainWindow) across the lower screen, and the pages
// of placed text it shows in turn.
#pragma once
#include <span>

namespace qz {

class Ui;

struct PlacedText {
  int row;  // in the window
  const char* text;
};
using MainWindowPage = std::span<const PlacedText>;

// Clears the screen and opens MainWindow, showing the page.
void OpenMainWindow(Ui& ui, MainWindowPage page);
// The page in place of what MainWindow held (in its image while hidden).
void ShowMainWindowPage(Ui& ui, MainWindowPage page);

}  // namespace qz
