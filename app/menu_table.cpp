// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/menu_table.h"

#include "app/commands.h"
#include "app/menu_items.h"
#include "app/program.h"
#include "frontends/screen_runs.h"
#include "selftest/selftest.h"

namespace qz {

// Binds the Function menu's commands to one Program and passes them to ProgramMenus. The commands
// refer to p, which must outlive the table, and p.ui must be set before the call.
MenuTable ProgramMenuTable(Program& p) {
  FunctionCommands f;
  f.selfTest = [&p] {
    // MenuRun is called anew for each run, so it sees the latest probe result.
    RunSelfTest(p.MenuRun());
    return kStayOnBar;
  };
  f.selfTestLoop = [&p] {
    RunSelfTestLoop(p.MenuRun());
    return kStayOnBar;
  };
  f.changeAddress = [&p] { return ChangeIoBaseAddress(p); };
  f.dosShell = [&p] { return RunDosShell(p); };
  f.quit = [&p] { return QuitProgram(p); };
  return ProgramMenus(*p.ui, f);
}

}  // namespace qz
