// The program's two menus and the commands their items run.
#pragma once

#include "ui/menu.h"

namespace qz {

// Function and Help, closed by an entry with a null title.
extern const MenuEntry MenuTable[];

}  // namespace qz
