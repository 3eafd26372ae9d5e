#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// Polls the pin until it is seen low once: 0, or the pin after the limit.
StepResult WatchOscPin(const OscPhase& phase) {
  for (int count = 0; count < kOscPollLimit; ++count) {
    if ((ReadRegister(phase.reg) & phase.mask) == 0) return 0;
    if (phase.shortWait) DelayShort();
    if ((ReadRegister(phase.reg) & phase.mask) == 0) return 0;
  }
  return static_cast<StepResult>(phase.pin);
}

}  // namespace

// The oscillator outputs on pins 2, 3, 18 and 19 must each be seen low; once
// switched off, registers 0xE0 and 0xE2 must read all high again.
StepResult TestOscPins() {
  WriteRegister(reg::Control, 0x87);
  DelayUnits(50);
  WriteRegister(reg::GroundA, 0x18);
  StepResult result = 0;
  for (const OscPhase& phase : OscPhases) {
    result = WatchOscPin(phase);
    if (result != 0 && phase.endsStep) {
      ResetProgrammer();
      return result;
    }
  }
  WriteRegister(reg::GroundA, 0x00);
  DelayUnits(20);
  // Both reads are made; 0xE0 has the last word over 0xE2 and pin 19.
  if (ReadRegister(reg::PinLatch0 + 2) != 0xFF) result = 18;
  if (ReadRegister(reg::PinLatch0) != 0xFF) result = 2;
  ResetProgrammer();
  return result;
}

}  // namespace qz
