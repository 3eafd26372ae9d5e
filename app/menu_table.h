// SPDX-License-Identifier: GPL-2.0-or-later
// The program's two menus with the commands their items run.
#pragma once

#include "ui/menu.h"

namespace qz {

class Program;

// Function and Help, each Function item running its command on `program`.
MenuTable ProgramMenuTable(Program& program);

}  // namespace qz
