// SPDX-License-Identifier: GPL-2.0-or-later
// The printer-port protocol to the programmer: register select and data
// write latched by control pulses, read-back as two status nibbles. The
// operations are the Link's (link/link.h).
#pragma once
#include <cstdint>

#include "link/link.h"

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

}  // namespace qz
