// SPDX-License-Identifier: GPL-2.0-or-later
// How the registers of the simulated box switch the drivers of the 40
// socket pins: the wiring of its main module and self-test adapter.
#pragma once
#include <array>
#include <cstdint>

namespace qz::sim {

// The socket's pins, numbered 1 to kPins.
inline constexpr int kPins = 40;
// A value for each pin, at the pin's number (index 0 unused).
template <typename T>
using ByPin = std::array<T, kPins + 1>;

// A set of socket pins: bit n - 1 stands for pin n.
using PinMask = uint64_t;

constexpr PinMask PinBit(int pin) { return pin >= 1 && pin <= kPins ? PinMask{1} << (pin - 1) : 0; }
inline constexpr PinMask kAllPins = (PinMask{1} << kPins) - 1;

using RegisterFile = std::array<uint8_t, 256>;

enum class Family { Ground, ModuleGround, Vcp, Vhh, Vhhenc, Vop, Vopx, Capacitor, Oscillator };

// The drivers that the register contents switch on, as pin sets.
struct Drivers {
  PinMask ground = 0;        // through 0xEF, 0xF6 and 0xF7
  PinMask moduleGround = 0;  // through module register 0x01
  PinMask vcp = 0;
  PinMask vhh = 0;
  PinMask vhhenc = 0;
  PinMask vop = 0;
  PinMask vopx = 0;
  PinMask capacitor = 0;
  PinMask oscillator = 0;

  PinMask& Of(Family family);
  PinMask Supplies() const { return vcp | vhh | vhhenc | vop | vopx; }
  PinMask Grounds() const { return ground | moduleGround; }
};

// The module registers 0x01 and 0x02 reach socket pins only on the usual
// board (variant code 1); on the other boards they are accepted and ignored.
Drivers DecodeDrivers(const RegisterFile& regs, bool variantOneBoard);

// Every pin that has a driver of the family on the usual board.
PinMask WiredPins(Family family);

}  // namespace qz::sim
