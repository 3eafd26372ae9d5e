// SPDX-License-Identifier: GPL-2.0-or-later
// The programmer's register map as the program uses it; the safe reset is
// the Link's (Link::ResetProgrammer).
#pragma once
#include <cstdint>

#include "link/link.h"

namespace qz {

// Select codes of the programmer registers.
namespace reg {
inline constexpr uint8_t Variant = 0x00;       // read: variant code of the main module
inline constexpr uint8_t ModuleGround = 0x01;  // module ground bits (second ground table)
inline constexpr uint8_t ModuleSupply = 0x02;  // module VCP / VHH bits
inline constexpr uint8_t ModuleClear = 0x03;
inline constexpr uint8_t PinLatch0 = 0xE0;  // 0xE0..0xE4: pin levels
inline constexpr uint8_t PinLatch4 = 0xE4;
inline constexpr uint8_t VopLevel = 0xE5;
inline constexpr uint8_t VhhLevel = 0xE6;
inline constexpr uint8_t Control = 0xE7;
inline constexpr uint8_t Vop0 = 0xE8;  // 0xE8..0xEC: VOP switches
inline constexpr uint8_t VopVcp = 0xEC;
inline constexpr uint8_t Vcp1 = 0xED;
inline constexpr uint8_t Vcp2 = 0xEE;
inline constexpr uint8_t GroundA = 0xEF;  // ground code, VOPX switches, oscillator enable
inline constexpr uint8_t Vhh0 = 0xF0;     // 0xF0..0xF4: VHH switches
inline constexpr uint8_t Vhh4 = 0xF4;
inline constexpr uint8_t Vhhenc = 0xF5;
inline constexpr uint8_t GroundCap = 0xF6;  // capacitor switch and ground bits
inline constexpr uint8_t Select = 0xF7;     // capacitor pin, ground group, VCP of pins 19-21
inline constexpr uint8_t Identity = 0xF8;   // read: identity byte
}  // namespace reg

}  // namespace qz
