// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/commands.h"
#include "app/port_setting.h"
#include "app/program.h"
#include "ui/ui.h"

namespace qz {

CommandResult QuitProgram(Program& program) {
  Ui& ui = *program.ui;
  Window w = ui.OpenWindow(20, 7, 3, 38);
  // Without memory for the box the question cannot be asked; a null handle
  // would otherwise stand for the newest window.
  if (w == nullptr) return kStayOnBar;
  ui.SetWindowBorder(w, 1);
  if (ui.GetVideoMode() == 7) {
    ui.SetWindowColors(w, kAllElements, color::LightGrey, color::Black, 0);
  } else {
    ui.SetWindowColors(w, kAllElements, color::Red, color::LightGrey, 0);
  }
  ui.WindowPuts(w, " Do yo really want to quit (Y/N) ? ");
  ui.WindowGoto(w, 34, 0);
  ui.ShowWindow(w);

  const int key = ui.ReadConsoleKey();
  if (key == 'Y' || key == 'y') {
    const bool saved = WritePortSetting(program);
    ui.ClearScreen();
    program.link.IdlePort();
    // The quit box and the main window stay open: the program ends once the
    // bar is left, with status 1 when the port setting could not be saved.
    return CommandResult{true, saved ? 0 : 1};
  }
  ui.CloseWindow(w);
  return CommandResult{};
}

}  // namespace qz
