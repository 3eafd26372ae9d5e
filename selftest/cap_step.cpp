#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"
#include "selftest/selftest.h"

namespace qz {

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
    link.WriteRegister(reg::GroundCap, 0x80);
    if (v != c.expectedOn) {
      evidence.Record(StepEvidence::Check::CapOn, c.pin, c.reg, c.expectedOn, v);
      link.ResetProgrammer();
      return result;
    }
    link.DelayUnits(200);
    v = link.ReadRegister(c.reg);
    if (v != 0xFF) {
      evidence.Record(StepEvidence::Check::CapOff, c.pin, c.reg, 0xFF, v);
      link.ResetProgrammer();
      return result;
    }
  }
  link.ResetProgrammer();
  return 0;
}

}  // namespace qz
