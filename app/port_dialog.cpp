#include <cstdint>

#include "app/commands.h"
#include "app/state.h"
#include "link/port_link.h"
#include "link/probe.h"
#include "link/registers.h"
#include "ui/main_screen.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/window.h"

namespace qz {

namespace {

// 0xFE is the small square of code page 437. The absent line is two cells
// shorter; blanks after it clear what the present line left there.
constexpr const char* kPresentLine = "\xFE\xFE\xFE  Programmer          existed  \xFE\xFE\xFE";
constexpr const char* kAbsentLine = "\xFE\xFE\xFE  Programmer does not exist  \xFE\xFE\xFE  ";

// Releases the port in use, switches to the chosen one and probes it at once.
void SwitchPort(int index) {
  IdlePort();
  PortIndex = static_cast<uint16_t>(index);
  PortBase = PortTable[index];
  ActivatePort();
  ProgrammerPresent = ProbeProgrammer() ? 1 : 0;
}

}  // namespace

void ChangeIoBaseAddress() {
  HideWindow(MainWindow);
  Window w = OpenWindow(0, 0, 25, 80);
  StyleDialogWindow(w, 3, " Change I/O base address ");
  ShowWindow(w);

  WindowPuts(w, "\n\n\n\n");
  WindowPuts(w, "                        0>  3BC  (LPT1) \n");
  WindowPuts(w, "                        1>  378  (LPT2) \n");
  WindowPuts(w, "                        2>  278  (LPT3) ");
  WindowGoto(w, 0, 22);
  WindowPuts(w, "Press <ESC> or <CR> key to go to main menu.");

  for (;;) {
    WindowGoto(w, 19, 13);
    WindowPrintf(w, "Current I/O base address : %hX", PortBase);
    WindowGoto(w, 16, 15);
    WindowPuts(w, ProgrammerPresent == 1 ? kPresentLine : kAbsentLine);
    WindowGoto(w, 19, 17);
    WindowPuts(w, "Select number(0-2) ?             ");
    WindowGoto(w, 39, 17);

    const int key = ReadKey();
    if (key == KeyEsc || key == KeyEnter || key == 'Y' || key == 'y') break;
    if (key < '0' || key > '2') continue;
    SwitchPort(key - '0');
  }

  // The programmer on the port chosen last is brought into its safe state.
  ResetProgrammer();
  CloseWindow(w);
  ShowWindow(MainWindow);
  SetCursor(0, 50);
}

}  // namespace qz
