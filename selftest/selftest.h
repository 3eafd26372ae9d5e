// The Textool self-test: runners and the step operations.
#pragma once
#include <cstdint>

namespace qz {

class Link;

// 0 when a step passed, else the socket pin (1..40) under test at the first fault.
using StepResult = uint8_t;

struct MenuSelfTest;
class Ui;

// The menu's two self-test commands, and the OK box of a passing single run.
void RunSelfTest(const MenuSelfTest& menu);
void RunSelfTestLoop(const MenuSelfTest& menu);
void ShowOkBox(Ui& ui, Link& link);

StepResult TestTtlPins(Link& link);
StepResult TestCapPins(Link& link);
StepResult TestGndPins(Link& link);
StepResult TestVcpPins(Link& link);
StepResult TestVhhPins(Link& link);
StepResult TestVhhencPins(Link& link);
StepResult TestVopPins(Link& link);
StepResult TestVopxPins(Link& link);
StepResult TestOscPins(Link& link);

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
