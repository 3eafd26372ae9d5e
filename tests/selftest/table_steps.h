// SPDX-License-Identifier: GPL-2.0-or-later
// The steps as the sequence's table holds them, for tests that run a step
// operation on its own.
#pragma once
#include "selftest/evidence.h"
#include "selftest/selftest.h"
#include "selftest/sequence.h"

namespace qz::test {

// The first step of the sequence that runs `op` (the TTL test runs twice).
inline const SelfTestStep* StepOf(StepOperation op) {
  for (const SelfTestStep& s : SelfTestSequence) {
    if (s.run == op) return &s;
  }
  return nullptr;
}

// Each step operation's first row of the table, by the operation's name.
using Step = const SelfTestStep*;
inline const Step kTtl = StepOf(TestTtlPins);
inline const Step kCap = StepOf(TestCapPins);
inline const Step kGnd = StepOf(TestGndPins);
inline const Step kVcp = StepOf(TestVcpPins);
inline const Step kVhh = StepOf(TestVhhPins);
inline const Step kVhhenc = StepOf(TestVhhencPins);
inline const Step kVop = StepOf(TestVopPins);
inline const Step kVopx = StepOf(TestVopxPins);
inline const Step kOsc = StepOf(TestOscPins);

// Runs a step operation, its evidence dropped.
inline StepResult RunStep(StepOperation op, Link& link) {
  StepEvidence dropped;
  return op(link, dropped);
}

}  // namespace qz::test
