// SPDX-License-Identifier: GPL-2.0-or-later
// A self-test step run under the timing watch (link/timing_watch.h): a step
// whose timing was disturbed gives no verdict on the box.
#pragma once

#include "selftest/selftest.h"

namespace qz {

class Link;

// The result of a step whose timing was disturbed (no pin has this number).
inline constexpr StepResult kStepDisturbed = 0xFF;

// Runs step s (0 to kSelfTestSteps - 1) of the sequence: its result, or kStepDisturbed; what a
// failing step saw goes into `evidence`.
StepResult RunWatchedStep(Link& link, int s, StepEvidence& evidence);

}  // namespace qz
