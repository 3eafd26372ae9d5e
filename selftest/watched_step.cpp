// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/watched_step.h"

#include "link/link.h"
#include "selftest/sequence.h"
#include "ui/ui.h"

namespace qz {

// The result is held until the watch has ended, so passing and failing steps both close it. A
// disturbed step returns kStepDisturbed even if it had found a bad pin, and its evidence stays
// filled in. The index s is not checked here, so the caller must keep it in 0..9.
StepResult RunWatchedStep(Link& link, int s, StepEvidence& evidence) {
  link.BeginStepWatch();
  const StepResult r = SelfTestSequence[s].run(link, evidence);
  return link.EndStepWatch() ? kStepDisturbed : r;
}

// The step operations without their evidence.
StepResult TestTtlPins(Link& link) {
  // The second argument selects the overload that does the work. These wrappers call it directly,
  // without opening a timing watch.
  StepEvidence dropped;
  return TestTtlPins(link, dropped);
}
StepResult TestCapPins(Link& link) {
  StepEvidence dropped;
  return TestCapPins(link, dropped);
}
StepResult TestGndPins(Link& link) {
  StepEvidence dropped;
  return TestGndPins(link, dropped);
}
StepResult TestVcpPins(Link& link) {
  StepEvidence dropped;
  return TestVcpPins(link, dropped);
}
StepResult TestVhhPins(Link& link) {
  StepEvidence dropped;
  return TestVhhPins(link, dropped);
}
StepResult TestVhhencPins(Link& link) {
  StepEvidence dropped;
  return TestVhhencPins(link, dropped);
}
StepResult TestVopPins(Link& link) {
  StepEvidence dropped;
  return TestVopPins(link, dropped);
}
StepResult TestVopxPins(Link& link) {
  StepEvidence dropped;
  return TestVopxPins(link, dropped);
}
StepResult TestOscPins(Link& link) {
  StepEvidence dropped;
  return TestOscPins(link, dropped);
}

void ReportTimingDisturbed(Ui& ui, Window w) { ui.WindowPuts(w, "VOID\n Timing disturbed: run it again\n"); }

}  // namespace qz
