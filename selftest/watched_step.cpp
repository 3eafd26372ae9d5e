// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/watched_step.h"

#include "link/link.h"
#include "selftest/sequence.h"

namespace qz {

StepResult RunWatchedStep(Link& link, int s, StepEvidence& evidence) {
  link.BeginStepWatch();
  const StepResult r = SelfTestSequence[s].run(link, evidence);
  // A disturbance outranks the step's own result, pass or failure alike; evidence already gathered
  // is not cleared here.
  return link.EndStepWatch() ? kStepDisturbed : r;
}

}  // namespace qz
