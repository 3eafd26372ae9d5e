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

}  // namespace qz
