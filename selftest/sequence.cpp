#include "selftest/sequence.h"

#include "link/delays.h"
#include "selftest/state.h"
#include "ui/main_screen.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/window.h"

namespace qz {

const SelfTestStep SelfTestSequence[kSelfTestSteps] = {
    {"Step 1: TTL I/O test ...... ", "TTL I/O test", TestTtlPins, 105},
    {"Step 2: 0.1u CAP pins test. ", "0.1u CAP pins test", TestCapPins, 1050},
    {"Step 3: GND pins test...... ", "GND pins test", TestGndPins, 430},
    {"Step 4: VCP pins test...... ", "VCP pins test", TestVcpPins, 800},
    {"Step 5: VHH pins test...... ", "VHH pins test", TestVhhPins, 855},
    {"Step 6: VHHenc pins test... ", "VHHenc pins test", TestVhhencPins, 280},
    {"Step 7: VOP pins test...... ", "VOP pins test", TestVopPins, 101},
    {"Step 8: VOPX pins test..... ", "VOPX pins test", TestVopxPins, 101},
    {"Step 9: OSC pins test...... ", "OSC pins test", TestOscPins, 120},
    {"Step 10:TTL I/O test ...... ", "TTL I/O test", TestTtlPins, 105},
};

namespace {

// The three measuring points of the supply voltages, beside the step list.
Window BuildVoltageWindow() {
  Window w = OpenWindow(39, 1, 11, 41);
  StyleDialogWindow(w, 1, " Voltage Measure ");
  WindowPuts(w, "\n");
  WindowPuts(w, "     Use multimeter with accuracy\n");
  WindowPrintf(w, "     +/- 0.1%%+1 and 4.5 figures.\n\n");
  WindowPuts(w, "   Point 1: JP1 - GND   8V \xF1 0.1V\n");
  WindowPuts(w, "   Point 2: JP2 - GND  12V \xF1 0.1V\n");
  WindowPuts(w, "   Point 3: JP3 - GND  21V \xF1 0.1V\n\n");
  WindowPuts(w, " Complete checking by pressing any key.");
  return w;
}

}  // namespace

SelfTestWindows OpenSelfTestWindows() {
  SelfTestWindows windows;
  windows.test = OpenWindow(0, 1, 11, 37);
  StyleDialogWindow(windows.test, 1, " Textool self-test ");
  windows.voltage = BuildVoltageWindow();
  ShowWindow(windows.test);
  ShowWindow(windows.voltage);
  ShowCautionNotice();
  return windows;
}

void CloseSelfTestWindows(SelfTestWindows& windows) {
  CloseVoltageWindow(windows);
  CloseWindow(windows.test);
  windows = SelfTestWindows{};
}

void CloseVoltageWindow(SelfTestWindows& windows) {
  // A null handle would close the window opened last.
  if (windows.voltage == nullptr) return;
  CloseWindow(windows.voltage);
  windows.voltage = nullptr;
}

void PrintPassCounter(Window w, uint32_t passes) { WindowPrintf(w, "Counter: %u\n", static_cast<unsigned>(passes)); }

void WaitForKeyCycles(int cycles) {
  for (int c = 0; c < cycles; ++c) {
    for (int i = 0; i < 20; ++i) DelayLong();
    if (KeyWaiting()) {
      ReadConsoleKey();
      return;
    }
  }
}

RunEnd RunOnScreen(SelfTestMode mode, SelfTestFrontEnd& screen) {
  SelfTestRun run;
  run.mode = mode;
  run.quiet = QuietFailure != 0;
  run.frontEnd = &screen;
  run.record = SelfTestReport;
  return RunSelfTestSequence(run);  // ends with the closing reset
}

}  // namespace qz
