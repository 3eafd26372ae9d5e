// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/timing_watch.h"

#include <algorithm>

#include "platform/host/clock.h"
#include "platform/host/signals.h"

namespace qz {

namespace {

void NoteLate(StepWatch& watch, uint64_t late) { watch.worstLate = std::max(watch.worstLate, late); }

// The time since the last mark that no wait and none of its port accesses account for.
void NoteGap(StepWatch& watch, uint64_t now) {
  // Each counted access extends the allowance: with mark 1000 and 3 accesses the work may last
  // until 1150, so now = 1200 is 50 passes late.
  const uint64_t allowed = watch.mark + watch.accesses * kAccessAllowancePasses;
  // The times are unsigned, so an early end must give 0 here instead of wrapping to a huge
  // lateness.
  NoteLate(watch, now > allowed ? now - allowed : 0);
}

}  // namespace

void Link::BeginStepWatch() {
  watch_.running = true;
  // Drops a release still pending from an earlier step, so the stops stay held through the new
  // one.
  watch_.releaseAtReset = false;
  HoldStops(true);
  watch_.mark = clock_->NowPasses();
  watch_.accesses = 0;
  watch_.waitStart = watch_.mark;
  watch_.worstLate = 0;
  watch_.resumes = ResumeCount();
  watch_.timing = false;
  watch_.overran = false;
}

bool Link::EndStepWatch() {
  if (!watch_.running) return false;
  // No NoteWaitBegin closes the stretch after the last wait, so it is measured here.
  NoteGap(watch_, clock_->NowPasses());
  watch_.running = false;
  watch_.timing = false;
  const bool disturbed = watch_.worstLate > kStepLatenessPasses || watch_.overran || ResumeCount() != watch_.resumes;
  if (boxAtRest_) {
    HoldStops(false);
  } else {
    // Registers were written since the last reset, so NoteBoxReset has to release the stops.
    watch_.releaseAtReset = true;
  }
  return disturbed;
}

void Link::NoteWaitBegin() {
  if (!watch_.running) return;
  const uint64_t now = clock_->NowPasses();
  NoteGap(watch_, now);
  watch_.waitStart = now;
}

void Link::NoteWaitEnd(uint64_t plannedPasses) {
  if (!watch_.running) return;
  const uint64_t now = clock_->NowPasses();
  const uint64_t due = watch_.waitStart + plannedPasses;
  NoteLate(watch_, now > due ? now - due : 0);
  watch_.mark = now;
  watch_.accesses = 0;
  if (watch_.timing) watch_.prescribed += plannedPasses;
}

void Link::NoteSwitched(uint64_t tolerance) {
  if (!watch_.running) return;
  watch_.timing = true;
  watch_.switchedAt = clock_->NowPasses();
  watch_.prescribed = 0;
  watch_.tolerance = tolerance;
}

void Link::NoteReadBack() {
  if (!watch_.timing) return;
  // Switched at 1000, with 200 passes of planned waits since and a tolerance of 50, the limit is
  // 1250; a read-back at 1251 is an overrun.
  const uint64_t due = watch_.switchedAt + watch_.prescribed + watch_.tolerance;
  if (clock_->NowPasses() > due) watch_.overran = true;
}

void Link::NoteBoxDriven() { boxAtRest_ = false; }

void Link::NoteBoxReset() {
  boxAtRest_ = true;
  // A reset in the middle of a step leaves the stops held, since the step still runs.
  if (!watch_.running && watch_.releaseAtReset) {
    watch_.releaseAtReset = false;
    HoldStops(false);
  }
}

}  // namespace qz
