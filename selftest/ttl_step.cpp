// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/selftest.h"

namespace qz {

// A walking one over the 40 TTL drivers: one pin high, the image read back
// must hold that pin alone. The pin's own register is cleared as it is read.
StepResult TestTtlPins(Link& link, StepEvidence& evidence) {
  link.WriteRegister(reg::Control, 0x7D);
  link.DelayUnits(50);
  for (int k = 0; k < 5; ++k) link.WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
  link.DelayUnits(5);
  for (int p = 0; p < kSocketPins; ++p) {
    const int own = p / 8;
    const auto mask = static_cast<uint8_t>(1u << (p % 8));
    const auto result = static_cast<StepResult>(p + 1);
    link.WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + own), mask);
    for (int k = 0; k < 5; ++k) {
      const auto code = static_cast<uint8_t>(reg::PinLatch0 + k);
      const uint8_t v = link.ReadRegister(code);
      const uint8_t want = k == own ? mask : 0x00;
      if (k == own) link.WriteRegister(code, 0x00);
      if (v != want && evidence.Mismatch(StepEvidence::Check::Driven, result, code, want, v)) return result;
    }
  }
  link.ResetProgrammer();
  return evidence.Outcome(0);
}

}  // namespace qz
