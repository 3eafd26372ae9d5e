// The printer-port protocol to the programmer: register select and data
// write latched by control pulses, read-back as two status nibbles.
#pragma once
#include <cstdint>

#include "link/state.h"

namespace qz {

// Control-register bytes of the protocol: strobes, read-back halves, rest, idle.
namespace ctl {
inline constexpr uint8_t Rest = 0x00;
inline constexpr uint8_t ReadLow = 0x01;   // status bits 4-7 carry register bits 0-3
inline constexpr uint8_t Write = 0x02;     // pulse: latch the data byte
inline constexpr uint8_t Select = 0x04;    // pulse: latch the register select code
inline constexpr uint8_t ReadHigh = 0x09;  // status bits 4-7 carry register bits 4-7
inline constexpr uint8_t Idle = 0xE4;      // the port let go
}  // namespace ctl

void SelectRegister(uint8_t code);
void WriteSelected(uint8_t value);
uint8_t ReadSelected();
// One control byte, with its pause, and no change of state.
void WriteControl(uint8_t value);
// Rest on the control lines; the programmer may be driven from now on (and a
// crash resets it).
void ActivatePort();
// The port let go (control 0xE4).
void IdlePort();

void WriteRegister(uint8_t code, uint8_t value);
uint8_t ReadRegister(uint8_t code);

// True between ActivatePort and IdlePort: the programmer may be driven.
bool PortActive();

}  // namespace qz
