#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// Polls the pin until it is seen low once: 0, or the pin after the limit.
StepResult WatchOscPin(Link& link, const OscPhase& phase) {
  for (int count = 0; count < kOscPollLimit; ++count) {
    if ((link.ReadRegister(phase.reg) & phase.mask) == 0) return 0;
    if (phase.shortWait) link.DelayShort();
    if ((link.ReadRegister(phase.reg) & phase.mask) == 0) return 0;
  }
  return static_cast<StepResult>(phase.pin);
}

}  // namespace

// The oscillator outputs on pins 2, 3, 18 and 19 must each be seen low; once
// switched off, registers 0xE0 and 0xE2 must read all high again.
StepResult TestOscPins(Link& link) {
  link.WriteRegister(reg::Control, 0x87);
  link.DelayUnits(50);
  link.WriteRegister(reg::GroundA, 0x18);
  StepResult result = 0;
  for (const OscPhase& phase : OscPhases) {
    result = WatchOscPin(link, phase);
    if (result != 0 && phase.endsStep) {
      link.ResetProgrammer();
      return result;
    }
  }
  link.WriteRegister(reg::GroundA, 0x00);
  link.DelayUnits(20);
  // Both reads are made; 0xE0 has the last word over 0xE2 and pin 19.
  if (link.ReadRegister(reg::PinLatch0 + 2) != 0xFF) result = 18;
  if (link.ReadRegister(reg::PinLatch0) != 0xFF) result = 2;
  link.ResetProgrammer();
  return result;
}

}  // namespace qz
