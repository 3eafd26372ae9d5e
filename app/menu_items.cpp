// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/menu_items.h"

#include "app/help.h"

namespace qz {

namespace {

// A help page as a command: the bar comes back once the page is closed.
Command Page(Ui& ui, void (*show)(Ui&)) {
  // The command runs long after Page has returned, so show is captured by value; ui is held by
  // reference and must outlive the table.
  return [&ui, show] {
    show(ui);
    return kStayOnBar;
  };
}

}  // namespace

// Each item pairs its label, with the item's letter between tildes, with a command. C and D occur
// in both menus for different items, so a letter has a meaning only within its menu.
MenuTable ProgramMenus(Ui& ui, const FunctionCommands& f) {
  return {
      {FunctionMenuTitle,
       FunctionMenuKey,
       {
           {" ~T~. Textool self-test       ", f.selfTest},
           {" ~L~. Textool self-test loop  ", f.selfTestLoop},
           {" ~C~. Change I/O base address ", f.changeAddress},
           {" ~D~. DOS shell ", f.dosShell},
           {" ~Q~. Quit ", f.quit},
       }},
      {HelpMenuTitle,
       HelpMenuKey,
       {
           {" ~I~. Introduction ", Page(ui, HelpIntroduction)},
           {" ~G~. Getting Started ", Page(ui, HelpGettingStarted)},
           {" ~D~. Diagnostic ", Page(ui, HelpDiagnostic)},
           {" ~C~. I/O port Configuration ", Page(ui, HelpIoPortConfiguration)},
           {" ~S~. DOS Shell and Quit ", Page(ui, HelpDosShellAndQuit)},
       }},
  };
}

}  // namespace qz
