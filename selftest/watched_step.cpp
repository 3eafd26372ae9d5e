// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/watched_step.h"

#include "link/link.h"
#include "selftest/sequence.h"
#include "ui/ui.h"

namespace qz {

StepResult RunWatchedStep(Link& link, int s, StepEvidence& evidence) {
  link.BeginStepWatch();
  const StepResult r = SelfTestSequence[s].run(link, evidence);
  return link.EndStepWatch() ? kStepDisturbed : r;
}

void ReportTimingDisturbed(Ui& ui, Window w) { ui.WindowPuts(w, "VOID\n Timing disturbed: run it again\n"); }

}  // namespace qz
