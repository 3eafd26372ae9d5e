// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// Polls the pin until it is seen low once: 0, or the pin after the limit.
// A timeout keeps the last value read, with the pin's bit low as the one wanted;
// `stopped` tells whether the step stops there.
StepResult WatchOscPin(Link& link, const OscPhase& phase, StepEvidence& evidence, bool* stopped) {
  uint8_t v = 0;
  for (int count = 0; count < kOscPollLimit; ++count) {
    v = link.ReadRegister(phase.reg);
    if ((v & phase.mask) == 0) return 0;
    if (phase.shortWait) link.DelayShort();
    v = link.ReadRegister(phase.reg);
    if ((v & phase.mask) == 0) return 0;
  }
  const auto want = static_cast<uint8_t>(v & ~phase.mask);
  if (phase.endsStep) {
    *stopped = evidence.Mismatch(StepEvidence::Check::OscRunning, phase.pin, phase.reg, want, v);
  } else {
    evidence.Note(StepEvidence::Check::OscRunning, phase.pin, phase.reg, want, v);
  }
  return static_cast<StepResult>(phase.pin);
}

}  // namespace

// The oscillator outputs on pins 2, 3, 18 and 19 must each be seen low; once
// switched off, registers 0xE0 and 0xE2 must read all high again.
StepResult TestOscPins(Link& link, StepEvidence& evidence) {
  link.WriteRegister(reg::Control, 0x87);
  link.DelayUnits(50);
  link.WriteRegister(reg::GroundA, 0x18);
  StepResult result = 0;
  for (const OscPhase& phase : OscPhases) {
    bool stopped = false;
    result = WatchOscPin(link, phase, evidence, &stopped);
    if (stopped) {
      link.ResetProgrammer();
      return result;
    }
  }
  link.WriteRegister(reg::GroundA, 0x00);
  link.DelayUnits(20);
  // Both reads are made; 0xE0 has the last word over 0xE2 and pin 19.
  constexpr uint8_t kHigh = reg::PinLatch0 + 2;
  if (const uint8_t v = link.ReadRegister(kHigh); v != 0xFF) {
    result = 18;
    evidence.Note(StepEvidence::Check::OscOff, 18, kHigh, 0xFF, v);
  }
  if (const uint8_t v = link.ReadRegister(reg::PinLatch0); v != 0xFF) {
    result = 2;
    evidence.Note(StepEvidence::Check::OscOff, 2, reg::PinLatch0, 0xFF, v);
  }
  link.ResetProgrammer();
  return evidence.Outcome(result);
}

}  // namespace qz
