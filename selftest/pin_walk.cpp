// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/pin_walk.h"

#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_tables.h"

namespace qz {

// Finds out whether one selected socket pin alone answers, for the ground and the supply steps. A
// walk takes pins from a table closed by a 0 entry, calls the step's selection function and then
// the matching check, which compares all five latches with the pattern for that one pin. A
// mismatch goes to the evidence first: when Mismatch returns false the check reads on, otherwise
// it returns false and the walk ends with that pin as its result.
bool CheckOnlyPinLow(Link& link, uint16_t pin, int16_t wait, StepEvidence* evidence, const char* driver) {
  const int own = (pin - 1) / 8;
  // Pins count from 1, eight to a latch: pin 10 gives own 1 and mask 0xFD, bit 1 cleared.
  const auto mask = static_cast<uint8_t>(~(1u << ((pin - 1) % 8)));
  for (int k = 0; k < 5; ++k) {
    const auto code = static_cast<uint8_t>(reg::PinLatch0 + k);
    if (wait > 0) link.DelayUnits(wait);
    const uint8_t v = link.ReadRegister(code);
    const uint8_t want = k == own ? mask : 0xFF;
    if (v != want) {
      // A diagnose pass drives nothing a healthy pass does not: no write-back.
      if (evidence != nullptr && !evidence->Mismatch(StepEvidence::Check::Grounded, pin, code, want, v, driver))
        continue;
      link.WriteRegister(code, 0xFF);
      return false;
    }
  }
  return true;
}

bool CheckOnlyPinHigh(Link& link, uint16_t pin, int16_t wait, StepEvidence* evidence, const char* driver) {
  const int own = (pin - 1) / 8;
  const auto mask = static_cast<uint8_t>(1u << ((pin - 1) % 8));
  for (int k = 0; k < 5; ++k) {
    if (wait > 0) link.DelayUnits(wait);
    const auto code = static_cast<uint8_t>(reg::PinLatch0 + k);
    const uint8_t v = link.ReadRegister(code);
    link.NoteReadBack();
    // Pin 10 wants 0x02 from latch 1 and 0 from the other four.
    const uint8_t want = k == own ? mask : 0;
    if (v != want) {
      if (evidence != nullptr && !evidence->Mismatch(StepEvidence::Check::Switched, pin, code, want, v, driver))
        continue;
      return false;
    }
  }
  return true;
}

StepResult WalkHighPins(Link& link, const HighPinWalk& walk, StepEvidence& evidence) {
  for (const uint16_t* p = walk.table; *p != kEndOfTable; ++p) {
    if (walk.readTolerance != 0) link.NoteSwitched(walk.readTolerance);
    walk.switchOn(link, *p);
    if (!CheckOnlyPinHigh(link, *p, walk.readWait, &evidence, walk.driver)) return static_cast<StepResult>(*p);
    if (walk.switchOff != nullptr) walk.switchOff(link, *p);
  }
  link.ResetProgrammer();
  // A walk that read on past mismatches also ends here, so the evidence is asked for the result.
  return evidence.Outcome(0);
}

void SupplyStepSetUp(Link& link, uint8_t levelRegister, uint8_t level, int16_t settle) {
  link.WriteRegister(reg::Control, 0x7D);
  link.WriteRegister(levelRegister, level);
  link.DelayUnits(50);
  for (int k = 0; k < 5; ++k) link.WriteRegister(static_cast<uint8_t>(reg::PinLatch0 + k), 0x00);
  link.DelayUnits(settle);
}

void WriteSwitch(Link& link, const PinSwitch* s, bool on) {
  if (s != nullptr) link.WriteRegister(s->reg, on ? s->value : 0x00);
}

// Grounds each pin of the table in turn; the first pin whose check fails.
StepResult WalkLowPins(Link& link, const uint16_t* table, void (*select)(Link&, uint16_t), int16_t wait,
                       StepEvidence& evidence, const char* driver) {
  for (const uint16_t* p = table; *p != kEndOfTable; ++p) {
    select(link, *p);
    if (!CheckOnlyPinLow(link, *p, wait, &evidence, driver)) return static_cast<StepResult>(*p);
  }
  // Unlike WalkHighPins, this walk ends without a programmer reset.
  return 0;
}

}  // namespace qz
