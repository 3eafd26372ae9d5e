// The Textool self-test: runners and the step operations.
#pragma once
#include <cstdint>

namespace qz {

// 0 when a step passed, else the socket pin (1..40) under test at the first fault.
using StepResult = uint8_t;

void RunSelfTest();
void RunSelfTestLoop();
void ShowOkBox();

StepResult TestTtlPins();
StepResult TestCapPins();
StepResult TestGndPins();
StepResult TestVcpPins();
StepResult TestVhhPins();
StepResult TestVhhencPins();
StepResult TestVopPins();
StepResult TestVopxPins();
StepResult TestOscPins();

// Ground selection of one pin, by the main board or by the module.
void SelectGroundPin(uint16_t pin);
void SelectModuleGroundPin(uint16_t pin);

// Supply switches of one pin.
void SelectVcpPin(uint16_t pin);
void SwitchVhhPin(uint16_t pin, bool on);
void SwitchVhhencPin(uint16_t pin, bool on);
void SwitchVopPin(uint16_t pin, bool on);
void SwitchVopxPin(uint16_t pin);

}  // namespace qz
