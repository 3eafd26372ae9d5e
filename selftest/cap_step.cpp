// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"
#include "link/link.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "platform/host/clock.h"
#include "selftest/pin_tables.h"
#include "selftest/selftest.h"

namespace qz {

namespace {

// A capacitor pin released reads high again within the 200 units the check
// waits; a slow one stays low longer (the simulator's for 400 units), and
// every unit the interval runs late gives it one more to recover. So the
// lateness from the release to the read-back, summed over every wait and
// all the work between, must stay well below the 200 units by which the
// simulator's slow capacitor misses the wait: a quarter of that, 50 units
// (55 ms), still far above a loaded machine's few milliseconds.
constexpr uint64_t kRecoveryReadTolerance = 50 * kPassesPerUnit;

}  // namespace

// The capacitor on each of its four pins: on, that pin alone of its register
// reads low; off, after 200 units the register reads all high again.
StepResult TestCapPins(Link& link, StepEvidence& evidence) {
  link.WriteRegister(reg::Control, 0x7D);
  link.DelayUnits(200);
  for (const CapPin& c : CapTable) {
    const auto result = static_cast<StepResult>(c.pin);
    link.WriteRegister(reg::Select, c.select);
    link.WriteRegister(reg::GroundCap, 0x00);
    uint8_t v = link.ReadRegister(c.reg);
    // Off again before the read is judged, whatever it shows.
    link.NoteSwitched(kRecoveryReadTolerance);
    link.WriteRegister(reg::GroundCap, 0x80);
    if (v != c.expectedOn && evidence.Mismatch(StepEvidence::Check::CapOn, c.pin, c.reg, c.expectedOn, v)) {
      link.ResetProgrammer();
      return result;
    }
    link.DelayUnits(200);
    v = link.ReadRegister(c.reg);
    link.NoteReadBack();
    if (v != 0xFF && evidence.Mismatch(StepEvidence::Check::CapOff, c.pin, c.reg, 0xFF, v)) {
      link.ResetProgrammer();
      return result;
    }
  }
  link.ResetProgrammer();
  return evidence.Outcome(0);
}

}  // namespace qz
