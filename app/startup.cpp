#include "app/startup.h"

#include <cctype>
#include <cstring>

#include "app/menu_table.h"
#include "app/port_setting.h"
#include "app/state.h"
#include "link/delays.h"
#include "link/port_link.h"
#include "link/probe.h"
#include "link/registers.h"
#include "platform/host.h"
#include "platform/services.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/menu_items.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace qz {

namespace {

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

void TooFastExit() {
  ClearScreen();
  SetCursor(0, 8);
  ConsoleWrite("Cation:\n\n");
  ConsoleWrite("        PC execution speed is too fast., \n");
  ConsoleWrite("        slow down it, and repeat the software.\a\n\n");
  Sys().process->Exit(1);
}

void ProbePrompt() {
  ClearScreen();
  SetCursor(0, 10);
  ConsoleWrite("Error Identification on hardware!\n\n");
  ConsoleWrite("   Press <Q> to Quit\n");
  ConsoleWrite("   or press <CR> to continue ...");
  for (;;) {
    const int key = ReadConsoleKey();
    if (key == 'Q' || key == 'q') {
      ConsoleWrite("\n\n");
      IdlePort();
      Sys().process->Exit(0);
      return;
    }
    if (key == 13 || key == 10) return;
  }
}

}  // namespace

void TakeOptions(int argc, const char* const* argv) {
  for (int i = argc - 1; i >= 0; --i) {
    if (argv[i] == nullptr) continue;
    if (SameIgnoringCase(argv[i], "/BW")) {
      MonoDisplay = 1;
    } else if (SameIgnoringCase(argv[i], "/D")) {
      QuietFailure = 1;
    }
  }
}

void StartupTakeSettings(int argc, const char* const* argv) {
  TakeOptions(argc, argv);
  ReadPortSetting();
  PortBase = PortTable[PortIndex];
}

void StartupBeforeMainScreen() {
  ClearScreen();
  ActivatePort();
  ResetProgrammer();
  if (CalibrateDelays() != 0) {
    TooFastExit();
    return;
  }
  if (ProbeProgrammer()) {
    ProgrammerPresent = 1;
  } else {
    ProbePrompt();
  }
}

void StartupOnScreen() {
  StartupBeforeMainScreen();
  OpenMainScreen();
  RunMenuBar(kMenuBarTitle, MenuTable);
}

}  // namespace qz
