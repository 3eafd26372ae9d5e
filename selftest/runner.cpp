#include "link/delays.h"
#include "link/registers.h"
#include "selftest/selftest.h"
#include "selftest/sequence.h"
#include "selftest/state.h"
#include "selftest/watched_step.h"
#include "ui/main_screen.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/window.h"

namespace qz {

namespace {

// The large "OK" figure: lines 6 to 8 mirror lines 4 to 2.
constexpr const char* kOkFigure[8] = {
    "                                 \n",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB      \xDB\xDB\xDB \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB    \xDB\xDB\xDB   \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB  \xDB\xDB\xDB     \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB\xDB       \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB  \xDB\xDB\xDB     \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB    \xDB\xDB\xDB   \n",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB      \xDB\xDB\xDB \n",
};

// Runs the ten steps; the result of the first that fails, else 0.
StepResult RunSteps(Window w) {
  for (int s = 0; s < kSelfTestSteps; ++s) {
    const bool last = s == kSelfTestSteps - 1;
    if (last) ResetProgrammer();
    DelayUnits(200);
    WindowPuts(w, SelfTestSequence[s].caption);
    if (const StepResult r = RunWatchedStep(s)) return r;
    WindowPuts(w, last ? " OK" : " OK\n");
  }
  return 0;
}

}  // namespace

void ShowOkBox() {
  Window b = OpenWindow(39, 1, 11, 40);
  StyleDialogWindow(b, 1, " Message Box ! ");
  ShowWindow(b);
  for (const char* line : kOkFigure) WindowPuts(b, line);
  PlayTone(4000);
  PlayTone(8000);
  PlayTone(10000);
  // Stays up for at most 10 cycles; a key is noticed at the end of its cycle.
  WaitForKeyCycles(10);
  CloseWindow(b);
}

void RunSelfTest() {
  SelfTestWindows windows = OpenSelfTestWindows();
  Window w = windows.test;
  WindowPuts(w, "\n");
  WindowPuts(w, " Press ESC key to cancel or press\n");
  WindowPuts(w, " any key to start test.\n\n");

  if (ReadConsoleKey() != KeyEsc) {
    // The key its last line asks for has been pressed; the OK box opens in its place.
    CloseVoltageWindow(windows);
    const StepResult r = RunSteps(w);
    ResetProgrammer();
    DelayUnits(200);
    if (r == 0) {
      SetWindowColors(w, 4, 5, 1, 0);
      PlayTone(1000);
      ShowOkBox();
    } else if (r == kStepDisturbed) {
      ReportTimingDisturbed(w);
      ReadConsoleKey();
    } else {
      if (QuietFailure) {
        WindowPrintf(w, "P%d\n", r);
      } else {
        WindowPrintf(w, "BAD P%d\n", r);
        PlayTone(2000);
        PlayTone(3000);
      }
      ReadConsoleKey();
    }
  }

  ResetProgrammer();
  CloseSelfTestWindows(windows);
  DrawTitleScreen();
}

}  // namespace qz
