#include "link/timing_watch.h"

#include <algorithm>

#include "platform/services.h"
#include "platform/signals.h"

namespace qz {

namespace {

uint64_t Now() { return Sys().clock->NowPasses(); }

void NoteLate(uint64_t late) { stepWatch.worstLate = std::max(stepWatch.worstLate, late); }

// The time since the last mark that no wait accounts for.
void NoteGap(uint64_t now) { NoteLate(now > stepWatch.mark ? now - stepWatch.mark : 0); }

}  // namespace

void BeginStepWatch() {
  stepWatch.running = true;
  stepWatch.releaseAtReset = false;
  HoldStops(true);
  stepWatch.mark = Now();
  stepWatch.waitStart = stepWatch.mark;
  stepWatch.worstLate = 0;
  stepWatch.resumes = ResumeCount();
}

bool EndStepWatch() {
  if (!stepWatch.running) return false;
  NoteGap(Now());
  stepWatch.running = false;
  const bool disturbed = stepWatch.worstLate > kStepLatenessPasses || ResumeCount() != stepWatch.resumes;
  if (boxAtRest) {
    HoldStops(false);
  } else {
    stepWatch.releaseAtReset = true;
  }
  return disturbed;
}

void NoteWaitBegin() {
  if (!stepWatch.running) return;
  const uint64_t now = Now();
  NoteGap(now);
  stepWatch.waitStart = now;
}

void NoteWaitEnd(uint64_t plannedPasses) {
  if (!stepWatch.running) return;
  const uint64_t now = Now();
  const uint64_t due = stepWatch.waitStart + plannedPasses;
  NoteLate(now > due ? now - due : 0);
  stepWatch.mark = now;
}

void NoteBoxDriven() { boxAtRest = false; }

void NoteBoxReset() {
  boxAtRest = true;
  if (!stepWatch.running && stepWatch.releaseAtReset) {
    stepWatch.releaseAtReset = false;
    HoldStops(false);
  }
}

}  // namespace qz
