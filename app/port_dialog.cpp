// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>

#include "app/commands.h"
#include "app/main_screen.h"
#include "app/program.h"
#include "ui/ui.h"

namespace qz {

namespace {

// 0xFE is the small square of code page 437. The absent line is two cells
// shorter; blanks after it clear what the present line left there.
constexpr const char* kPresentLine = "\xFE\xFE\xFE  Programmer          existed  \xFE\xFE\xFE";
constexpr const char* kAbsentLine = "\xFE\xFE\xFE  Programmer does not exist  \xFE\xFE\xFE  ";

// Releases the port in use, switches to the chosen one and probes it at once.
void SwitchPort(Program& program, int index) {
  Link& link = program.link;
  link.IdlePort();
  program.settings.PortIndex = static_cast<uint16_t>(index);
  link.PortBase = PortTable[index];
  link.ActivatePort();
  program.ProgrammerPresent = link.ProbeProgrammer() ? 1 : 0;
}

}  // namespace

CommandResult ChangeIoBaseAddress(Program& program) {
  Ui& ui = *program.ui;
  ui.HideWindow(ui.MainWindow);
  Window w = ui.OpenWindow(0, 0, 25, 80);
  // Without memory for the dialog nothing is chosen; a null handle would
  // otherwise stand for the newest window.
  if (w == nullptr) {
    ui.ShowWindow(ui.MainWindow);
    return kStayOnBar;
  }
  ui.StyleDialogWindow(w, 3, " Change I/O base address ");
  ui.ShowWindow(w);

  ui.WindowPuts(w, "\n\n\n\n");
  ui.WindowPuts(w, "                        0>  3BC  (LPT1) \n");
  ui.WindowPuts(w, "                        1>  378  (LPT2) \n");
  ui.WindowPuts(w, "                        2>  278  (LPT3) ");
  ui.WindowGoto(w, 0, 22);
  ui.WindowPuts(w, "Press <ESC> or <CR> key to go to main menu.");

  for (;;) {
    ui.WindowGoto(w, 19, 13);
    ui.WindowPrintf(w, "Current I/O base address : %hX", program.link.PortBase);
    ui.WindowGoto(w, 16, 15);
    ui.WindowPuts(w, program.ProgrammerPresent == 1 ? kPresentLine : kAbsentLine);
    ui.WindowGoto(w, 19, 17);
    ui.WindowPuts(w, "Select number(0-2) ?             ");
    ui.WindowGoto(w, 39, 17);

    const int key = ui.ReadKey();
    if (key == KeyEsc || key == KeyEnter || key == 'Y' || key == 'y') break;
    if (key < '0' || key > '2') continue;
    SwitchPort(program, key - '0');
  }

  // The programmer on the port chosen last is brought into its safe state.
  program.link.ResetProgrammer();
  ui.CloseWindow(w);
  ui.ShowWindow(ui.MainWindow);
  ui.SetCursor(0, 50);
  return CommandResult{};
}

}  // namespace qz
