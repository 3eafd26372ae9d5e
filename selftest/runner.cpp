#include "link/delays.h"
#include "link/registers.h"
#include "selftest/engine.h"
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

// The single run on the screen: captions and results in SelfTestWindow,
// the OK box after a pass, a key wait after a failure.
class SingleRunScreen : public SelfTestFrontEnd {
 public:
  explicit SingleRunScreen(Window w) : w_(w) {}

  void StepStarted(uint32_t, int step) override { WindowPuts(w_, SelfTestSequence[step - 1].caption); }
  void StepEnded(const StepEnd& end) override {
    if (end.outcome == StepOutcome::Ok) {
      WindowPuts(w_, end.step == kSelfTestSteps ? " OK" : " OK\n");
    } else if (end.outcome == StepOutcome::Void) {
      ReportTimingDisturbed(w_);
    } else if (QuietFailure) {
      WindowPrintf(w_, "P%d\n", end.pin);
    } else {
      WindowPrintf(w_, "BAD P%d\n", end.pin);
    }
  }
  // Before the tone after step 10: the whole window turns blue on magenta.
  void PassEnded(uint32_t, StepOutcome outcome) override {
    if (outcome == StepOutcome::Ok) SetWindowColors(w_, 4, 5, 1, 0);
  }
  void HoldResult(const RunEnd& end) override {
    if (end.outcome == RunOutcome::Pass) {
      ShowOkBox();
    } else {
      ReadConsoleKey();
    }
  }

 private:
  Window w_;
};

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

  if (ReadConsoleKey() == KeyEsc) {
    ResetProgrammer();
  } else {
    // The key its last line asks for has been pressed; the OK box opens in its place.
    CloseVoltageWindow(windows);
    SingleRunScreen screen(w);
    RunOnScreen(SelfTestMode::Single, screen);  // ends with the closing reset
  }

  CloseSelfTestWindows(windows);
  DrawTitleScreen();
}

}  // namespace qz
