// SPDX-License-Identifier: GPL-2.0-or-later
// The program's two menus: titles, bar letters and items, each item with the
// command it runs. A new help page is a function of app/help.h and one item
// line here; the Function items run the commands the program hands in.
#pragma once
#include <cstdint>

#include "ui/menu.h"

namespace qz {

class Ui;

// The title on the left of the menu bar.
inline constexpr const char* kMenuBarTitle = " QZ-9100 Hardware Diagnostic Test  V1.00";

inline constexpr const char* FunctionMenuTitle = " Function ";
inline constexpr uint16_t FunctionMenuKey = 'F';
inline constexpr const char* HelpMenuTitle = " Help ";
inline constexpr uint16_t HelpMenuKey = 'R';  // R, not H, selects Help on the bar

struct FunctionCommands {
  Command selfTest;       // T: RunSelfTest
  Command selfTestLoop;   // L: RunSelfTestLoop
  Command changeAddress;  // C: ChangeIoBaseAddress
  Command dosShell;       // D: RunDosShell
  Command quit;           // Q: QuitProgram
};

// The Function menu with the program's commands, then the Help menu, whose
// items show the help pages (app/help.h).
MenuTable ProgramMenus(Ui& ui, const FunctionCommands& function);

}  // namespace qz
