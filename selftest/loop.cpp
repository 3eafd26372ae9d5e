#include <cstdint>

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

enum class PassEnd { Passed, KeyPressed, Failed };

// One pass of the ten steps. A key is looked for (not read) after each of
// steps 1 to 9 that passes.
PassEnd RunLoopPass(Window w, StepResult* failed) {
  constexpr int kLast = kSelfTestSteps - 1;
  for (int s = 0; s < kLast; ++s) {
    WindowPuts(w, SelfTestSequence[s].caption);
    if ((*failed = RunWatchedStep(s)) != 0) return PassEnd::Failed;
    WindowPuts(w, " OK\n");
    DelayUnits(200);
    if (KeyWaiting()) return PassEnd::KeyPressed;
  }
  ResetProgrammer();
  DelayUnits(200);
  WindowPuts(w, SelfTestSequence[kLast].caption);
  if ((*failed = RunWatchedStep(kLast)) != 0) return PassEnd::Failed;
  WindowPuts(w, " OK\n");
  return PassEnd::Passed;
}

}  // namespace

void RunSelfTestLoop() {
  uint32_t passes = 0;  // passes completed
  SelfTestWindows windows;
  bool open = false;

  while (!KeyWaiting()) {
    windows = OpenSelfTestWindows();
    open = true;
    Window w = windows.test;
    WindowPuts(w, " Press ESC key to cancel or press\n");
    WindowPuts(w, " any key to start test.\n\n");
    if (passes != 0) PrintPassCounter(w, passes);
    DelayUnits(200);

    StepResult r = 0;
    const PassEnd end = RunLoopPass(w, &r);
    if (end == PassEnd::KeyPressed) break;
    if (end == PassEnd::Failed) {
      ResetProgrammer();
      DelayUnits(200);
      if (r == kStepDisturbed) {
        ReportTimingDisturbed(w);
        break;
      }
      WindowPrintf(w, "BAD P%d\n", r);
      if (!QuietFailure) {
        PlayTone(2000);
        PlayTone(3000);
      }
      break;
    }

    ++passes;
    PrintPassCounter(w, passes);
    PlayTone(1000);
    SetWindowColors(w, 4, 5, 1, 0);
    DelayUnits(200);
    ResetProgrammer();
    DelayUnits(200);
    CloseSelfTestWindows(windows);
    open = false;
    DelayUnits(100);
  }

  // The key that stopped the loop is still waiting: it ends the first cycle.
  WaitForKeyCycles(160);
  ResetProgrammer();
  if (open) CloseSelfTestWindows(windows);
  DrawTitleScreen();
}

}  // namespace qz
