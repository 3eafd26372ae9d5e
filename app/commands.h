// SPDX-License-Identifier: GPL-2.0-or-later
// The commands of the Function menu owned by the application shell; each
// takes the program and says what the menu bar does next.
#pragma once

#include "ui/menu.h"

namespace qz {

class Program;

CommandResult ChangeIoBaseAddress(Program& program);
CommandResult RunDosShell(Program& program);
// Leaves the bar with status 0 after Y, 1 when the port setting could not be saved.
CommandResult QuitProgram(Program& program);

}  // namespace qz
