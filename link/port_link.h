// The printer-port protocol to the programmer: register select and data
// write latched by control pulses, read-back as two status nibbles.
#pragma once
#include <cstdint>

namespace qz {

// I/O address of the printer port's data register (status +1, control +2).
extern uint16_t PortBase;

void SelectRegister(uint8_t code);
void WriteSelected(uint8_t value);
uint8_t ReadSelected();
void ActivatePort();
void IdlePort();

void WriteRegister(uint8_t code, uint8_t value);
uint8_t ReadRegister(uint8_t code);

// True between ActivatePort and IdlePort: the programmer may be driven.
bool PortActive();

}  // namespace qz
