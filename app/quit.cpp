#include "app/commands.h"
#include "app/port_setting.h"
#include "link/port_link.h"
#include "platform/host.h"
#include "platform/services.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/window.h"

namespace qz {

void QuitProgram() {
  Window w = OpenWindow(20, 7, 3, 38);
  SetWindowBorder(w, 1);
  if (GetVideoMode() == 7) {
    SetWindowColors(w, 4, 7, 0, 0);
  } else {
    SetWindowColors(w, 4, 4, 7, 0);
  }
  WindowPuts(w, " Do yo really want to quit (Y/N) ? ");
  WindowGoto(w, 34, 0);
  ShowWindow(w);

  const int key = ReadConsoleKey();
  if (key == 'Y' || key == 'y') {
    const bool saved = WritePortSetting();
    ClearScreen();
    IdlePort();
    // The quit box and the main window stay open: the program ends here,
    // with status 1 when the port setting could not be saved.
    Sys().process->Exit(saved ? 0 : 1);
    return;
  }
  CloseWindow(w);
}

}  // namespace qz
