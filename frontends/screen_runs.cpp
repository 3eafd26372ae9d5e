// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/screen_runs.h"

#include "link/link.h"
#include "ui/ui.h"

namespace qz {

namespace {

// The three measuring points of the supply voltages, beside the step list.
Window BuildVoltageWindow(Ui& ui) {
  Window w = ui.OpenWindow(39, 1, 11, 41);
  if (w == nullptr) return nullptr;
  ui.StyleDialogWindow(w, 1, " Voltage Measure ");
  ui.WindowPuts(w, "\n");
  ui.WindowPuts(w, "     Use multimeter with accuracy\n");
  ui.WindowPrintf(w, "     +/- 0.1%%+1 and 4.5 figures.\n\n");
  ui.WindowPuts(w, "   Point 1: JP1 - GND   8V \xF1 0.1V\n");
  ui.WindowPuts(w, "   Point 2: JP2 - GND  12V \xF1 0.1V\n");
  ui.WindowPuts(w, "   Point 3: JP3 - GND  21V \xF1 0.1V\n\n");
  ui.WindowPuts(w, " Complete checking by pressing any key.");
  return w;
}

}  // namespace

SelfTestWindows OpenSelfTestWindows(Ui& ui, MainWindowPage whileTesting) {
  SelfTestWindows windows;
  windows.test = ui.OpenWindow(0, 1, 11, 37);
  // Without memory for the windows there is no run to show: none are left
  // open (a null handle would stand for the newest window).
  if (windows.test == nullptr) return windows;
  ui.StyleDialogWindow(windows.test, 1, " Textool self-test ");
  windows.voltage = BuildVoltageWindow(ui);
  if (windows.voltage == nullptr) {
    ui.CloseWindow(windows.test);
    return SelfTestWindows{};
  }
  ui.ShowWindow(windows.test);
  ui.ShowWindow(windows.voltage);
  ShowMainWindowPage(ui, whileTesting);
  return windows;
}

void CloseSelfTestWindows(Ui& ui, SelfTestWindows& windows) {
  CloseVoltageWindow(ui, windows);
  if (windows.test != nullptr) ui.CloseWindow(windows.test);
  windows = SelfTestWindows{};
}

void CloseVoltageWindow(Ui& ui, SelfTestWindows& windows) {
  // A null handle would close the window opened last.
  if (windows.voltage == nullptr) return;
  ui.CloseWindow(windows.voltage);
  windows.voltage = nullptr;
}

void PrintPassCounter(Ui& ui, Window w, uint32_t passes) {
  ui.WindowPrintf(w, "Counter: %u\n", static_cast<unsigned>(passes));
}

void WaitForKeyCycles(Ui& ui, Link& link, int cycles) {
  for (int c = 0; cycles == kNoCycleLimit || c < cycles; ++c) {
    for (int i = 0; i < 20; ++i) link.DelayLong();
    if (ui.KeyWaiting()) {
      ui.ReadConsoleKey();
      return;
    }
  }
}

RunEnd RunOnScreen(const MenuSelfTest& menu, SelfTestMode mode, SelfTestFrontEnd& screen) {
  // The menu's runs go on until a key, a failure or a signal: no passes, no keep-going.
  SelfTestRun run;
  run.mode = mode;
  run.quiet = menu.settings.QuietFailure;
  run.confirmFailures = menu.boxIdentified;
  run.frontEnd = &screen;
  run.observers = menu.observers;
  return menu.engine.Run(run);  // ends with the closing reset
}

void ReportTimingDisturbed(Ui& ui, Window w) { ui.WindowPuts(w, "VOID\n Timing disturbed: run it again\n"); }

void ReportBoxLost(Ui& ui, Window w) { ui.WindowPuts(w, "LOST\n No answer: check cable, power\n"); }

}  // namespace qz
