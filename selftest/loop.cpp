#include <cstdint>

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

// The loop on the screen: each pass opens its own windows with the prompt
// and the counter, and closes them once it has passed; the end wait keeps
// the last picture up.
class LoopScreen : public SelfTestFrontEnd {
 public:
  bool KeyWaiting() override { return qz::KeyWaiting(); }

  void PassStarted(uint32_t pass) override {
    windows_ = OpenSelfTestWindows();
    open_ = true;
    WindowPuts(windows_.test, " Press ESC key to cancel or press\n");
    WindowPuts(windows_.test, " any key to start test.\n\n");
    if (pass > 1) PrintPassCounter(windows_.test, pass - 1);
  }
  void StepStarted(uint32_t, int step) override { WindowPuts(windows_.test, SelfTestSequence[step - 1].caption); }
  // The same text with or without /D.
  void StepEnded(const StepEnd& end) override {
    if (end.outcome == StepOutcome::Ok) {
      WindowPuts(windows_.test, " OK\n");
    } else if (end.outcome == StepOutcome::Void) {
      ReportTimingDisturbed(windows_.test);
    } else {
      WindowPrintf(windows_.test, "BAD P%d\n", end.pin);
    }
  }
  void PassEnded(uint32_t pass, StepOutcome outcome) override {
    if (outcome == StepOutcome::Ok) PrintPassCounter(windows_.test, pass);
  }
  void AfterPassTone() override { SetWindowColors(windows_.test, 4, 5, 1, 0); }
  void AfterPassReset() override { Close(); }
  // The key that stopped the loop is still waiting: it ends the first cycle.
  void HoldResult(const RunEnd&) override { WaitForKeyCycles(160); }

  void Close() {
    if (!open_) return;
    CloseSelfTestWindows(windows_);
    open_ = false;
  }

 private:
  SelfTestWindows windows_;
  bool open_ = false;
};

}  // namespace

void RunSelfTestLoop() {
  LoopScreen screen;
  RunOnScreen(SelfTestMode::Loop, screen);  // ends with the closing reset
  screen.Close();
  DrawTitleScreen();
}

}  // namespace qz
