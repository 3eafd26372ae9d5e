#include "selftest/watched_step.h"

#include "link/timing_watch.h"
#include "selftest/sequence.h"
#include "ui/text.h"

namespace qz {

StepResult RunWatchedStep(int s) {
  BeginStepWatch();
  const StepResult r = SelfTestSequence[s].run();
  return EndStepWatch() ? kStepDisturbed : r;
}

void ReportTimingDisturbed(Window w) { WindowPuts(w, "VOID\n Timing disturbed: run it again\n"); }

}  // namespace qz
