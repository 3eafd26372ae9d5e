// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/selftest.h"

namespace qz {

void TtlStepSetUp(Link& link) {
  link.WriteRegister(reg::Control, 0x7D);
  link.DelayUnits(50);
  for (int k = 0; k < 5; ++k) link.WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
  link.DelayUnits(5);
}

bool DriveTtlPinAlone(Link& link, uint16_t pin, bool clearAsRead, StepEvidence& evidence) {
  const int own = (pin - 1) / 8;
  const auto mask = static_cast<uint8_t>(1u << ((pin - 1) % 8));
  const auto ownCode = static_cast<uint8_t>(reg::PinLatch0 + own);
  link.WriteRegister(ownCode, mask);
  for (int k = 0; k < 5; ++k) {
    const auto code = static_cast<uint8_t>(reg::PinLatch0 + k);
    const uint8_t v = link.ReadRegister(code);
    const uint8_t want = k == own ? mask : 0x00;
    if (k == own && clearAsRead) link.WriteRegister(code, 0x00);
    if (v != want && evidence.Mismatch(StepEvidence::Check::Driven, pin, code, want, v)) return false;
  }
  if (!clearAsRead) link.WriteRegister(ownCode, 0x00);
  return true;
}

// A walking one over the 40 TTL drivers: one pin high, the image read back
// must hold that pin alone. The pin's own register is cleared as it is read.
StepResult TestTtlPins(Link& link, StepEvidence& evidence) {
  TtlStepSetUp(link);
  for (uint16_t pin = 1; pin <= kSocketPins; ++pin) {
    if (!DriveTtlPinAlone(link, pin, true, evidence)) return static_cast<StepResult>(pin);
  }
  link.ResetProgrammer();
  return evidence.Outcome(0);
}

}  // namespace qz
