// SPDX-License-Identifier: GPL-2.0-or-later
// The Textool self-test's step operations.
#pragma once
#include <cstdint>

#include "selftest/evidence.h"

namespace qz {

class Link;

// 0 when a step passed, else the socket pin (1..40) under test at the first fault.
using StepResult = uint8_t;

// The step operations; a failing step records in `evidence` what it saw at
// the read that failed it.
using StepOperation = StepResult (*)(Link& link, StepEvidence& evidence);
StepResult TestTtlPins(Link& link, StepEvidence& evidence);
StepResult TestCapPins(Link& link, StepEvidence& evidence);
StepResult TestGndPins(Link& link, StepEvidence& evidence);
StepResult TestVcpPins(Link& link, StepEvidence& evidence);
StepResult TestVhhPins(Link& link, StepEvidence& evidence);
StepResult TestVhhencPins(Link& link, StepEvidence& evidence);
StepResult TestVopPins(Link& link, StepEvidence& evidence);
StepResult TestVopxPins(Link& link, StepEvidence& evidence);
StepResult TestOscPins(Link& link, StepEvidence& evidence);

// The TTL step's set-up: control byte, all 40 TTL drivers low.
void TtlStepSetUp(Link& link);
// Drives `pin` alone high and reads the five pin registers; its own register
// is cleared as it is read (`clearAsRead`, the step's order) or after the
// five reads. False where a plain run stops at a mismatch.
bool DriveTtlPinAlone(Link& link, uint16_t pin, bool clearAsRead, StepEvidence& evidence);

// The VOP step on one pin, its five reads `readWait` units after the switch
// (the step reads at once); the programmer is reset at the end, as the
// step's walk resets it.
StepResult WalkVopPin(Link& link, uint16_t pin, int16_t readWait, StepEvidence& evidence);

// Ground selection of one pin, by the main board or by the module.
void SelectGroundPin(Link& link, uint16_t pin);
void SelectModuleGroundPin(Link& link, uint16_t pin);

// Supply switches of one pin.
void SelectVcpPin(Link& link, uint16_t pin);
void SwitchVhhPin(Link& link, uint16_t pin, bool on);
void SwitchVhhencPin(Link& link, uint16_t pin, bool on);
void SwitchVopPin(Link& link, uint16_t pin, bool on);
void SwitchVopxPin(Link& link, uint16_t pin);

}  // namespace qz
