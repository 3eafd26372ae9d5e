// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/extra_reads.h"

#include <string>

#include "link/link.h"
#include "selftest/sequence.h"

namespace qz {

namespace {

// A slow VOP switch raises its pin two units late: read after three.
constexpr int16_t kLateReadWait = 3;

StepOperation OperationOf(ExtraRead::Kind kind) {
  switch (kind) {
    case ExtraRead::Kind::TtlAlone:
      return TestTtlPins;
    case ExtraRead::Kind::VopLate:
      return TestVopPins;
  }
  return nullptr;
}

}  // namespace

// Finds the row by comparing function pointers, so the number follows the step wherever the table
// puts it. Index 0 gives 1, which leaves 0 free to mean that no row runs it.
int ExtraReadStep(ExtraRead::Kind kind) {
  for (int s = 0; s < kSelfTestSteps; ++s) {
    if (SelfTestSequence[s].run == OperationOf(kind)) return s + 1;
  }
  return 0;
}

std::vector<Mismatch> MakeExtraRead(Link& link, const ExtraRead& read) {
  MismatchLog log;
  log.step = ExtraReadStep(read.kind);
  StepEvidence evidence;
  // With a log set, Mismatch logs a difference and returns false instead of telling its caller to
  // stop, so later differences can be logged too.
  evidence.log = &log;
  switch (read.kind) {
    case ExtraRead::Kind::TtlAlone:
      TtlStepSetUp(link);
      DriveTtlPinAlone(link, read.pin, false, evidence);
      link.ResetProgrammer();
      break;
    case ExtraRead::Kind::VopLate:
      WalkVopPin(link, read.pin, kLateReadWait, evidence);  // resets at its end
      break;
  }
  // A member of a local is not moved implicitly: without std::move the vector would be copied.
  return std::move(log.mismatches);
}

std::string ExtraReadText(const ExtraRead& read) {
  const std::string pin = std::to_string(read.pin);
  return read.kind == ExtraRead::Kind::TtlAlone ? "TTL pin " + pin + " alone" : "VOP pin " + pin + " late";
}

}  // namespace qz
