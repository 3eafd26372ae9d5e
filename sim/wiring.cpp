// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/wiring.h"

namespace qz::sim {

namespace {

// When a switch bit takes effect.
enum class Gate : uint8_t {
  Always,
  BankB,   // only while 0xF7 bit 4 is set (the 0xF6 ground bank, VCP of 19-21)
  Module,  // only on the usual board
};

struct SwitchBit {
  uint8_t reg;
  uint8_t bit;
  Family family;
  uint8_t pin;
  Gate gate;
};

struct SwitchTable {
  SwitchBit bits[128]{};
  int count = 0;
  constexpr void Add(uint8_t reg, uint8_t bit, Family family, int pin, Gate gate = Gate::Always) {
    bits[count++] = SwitchBit{reg, bit, family, static_cast<uint8_t>(pin), gate};
  }
  // A whole register in pin-latch layout: bit b switches pin first + b.
  constexpr void AddBank(uint8_t reg, Family family, int first) {
    for (uint8_t b = 0; b < 8; ++b) Add(reg, b, family, first + b);
  }
};

constexpr SwitchTable BuildSwitches() {
  SwitchTable t;
  // VCP.
  const int ee[8] = {27, 26, 9, 7, 5, 1, 25, 24};  // 0xEE bits 0..7
  for (uint8_t b = 0; b < 8; ++b) t.Add(0xEE, b, Family::Vcp, ee[b]);
  const int ed[8] = {40, 36, 34, 32, 31, 30, 29, 28};  // 0xED bits 0..7
  for (uint8_t b = 0; b < 8; ++b) t.Add(0xED, b, Family::Vcp, ed[b]);
  t.Add(0xEC, 0, Family::Vcp, 8);
  t.Add(0xEC, 1, Family::Vcp, 10);
  t.Add(0xEC, 2, Family::Vcp, 13);
  t.Add(0xEC, 4, Family::Vcp, 15);
  t.Add(0xEC, 5, Family::Vcp, 16);
  t.Add(0xEC, 6, Family::Vcp, 33);
  t.Add(0x02, 0, Family::Vcp, 12, Gate::Module);
  t.Add(0x02, 1, Family::Vcp, 39, Gate::Module);
  t.Add(0xF7, 0, Family::Vcp, 19, Gate::BankB);
  t.Add(0xF7, 1, Family::Vcp, 20, Gate::BankB);
  t.Add(0xF7, 2, Family::Vcp, 21, Gate::BankB);
  // VHH: pin-latch layout in 0xF0..0xF4 for the pins that have it, 3 and 8 on the module.
  t.Add(0xF0, 0, Family::Vhh, 1);
  t.AddBank(0xF1, Family::Vhh, 9);
  t.AddBank(0xF2, Family::Vhh, 17);
  t.AddBank(0xF3, Family::Vhh, 25);
  t.Add(0xF4, 1, Family::Vhh, 34);
  t.Add(0xF4, 5, Family::Vhh, 38);
  t.Add(0xF4, 7, Family::Vhh, 40);
  t.Add(0x02, 2, Family::Vhh, 3, Gate::Module);
  t.Add(0x02, 3, Family::Vhh, 8, Gate::Module);
  // VHHenc: 0xF5 bit 7 is pin 28 down to bit 1, pin 34.
  for (uint8_t b = 1; b < 8; ++b) t.Add(0xF5, b, Family::Vhhenc, 35 - b);
  // VOP: pin-latch layout in 0xE8..0xEC.
  t.Add(0xE8, 0, Family::Vop, 1);
  t.Add(0xE8, 4, Family::Vop, 5);
  t.Add(0xE8, 5, Family::Vop, 6);
  t.Add(0xE8, 6, Family::Vop, 7);
  t.AddBank(0xE9, Family::Vop, 9);
  t.AddBank(0xEA, Family::Vop, 17);
  t.AddBank(0xEB, Family::Vop, 25);
  t.Add(0xEC, 3, Family::Vop, 36);
  // VOPX.
  t.Add(0xEF, 1, Family::Vopx, 7);
  t.Add(0xEF, 2, Family::Vopx, 25);
  // Ground bank B: 0xF6 bits 0..5.
  const int f6[6] = {8, 10, 14, 16, 25, 27};
  for (uint8_t b = 0; b < 6; ++b) t.Add(0xF6, b, Family::Ground, f6[b], Gate::BankB);
  // Module ground: register 0x01 bits 0..4.
  const int m1[5] = {17, 19, 29, 31, 32};
  for (uint8_t b = 0; b < 5; ++b) t.Add(0x01, b, Family::ModuleGround, m1[b], Gate::Module);
  return t;
}

constexpr SwitchTable kSwitches = BuildSwitches();

// Ground bank A: the 3-bit code in 0xEF bits 7, 6, 0 (bit 7 highest) grounds
// one pin whenever 0xF7 bit 4 is clear.
constexpr int kGroundCodePins[8] = {20, 11, 1, 21, 28, 29, 30, 40};
// The capacitor pin chosen by 0xF7 bits 7, 6.
constexpr int kCapacitorPins[4] = {40, 30, 32, 34};
constexpr int kOscillatorPins[4] = {2, 3, 18, 19};

PinMask MaskOf(const int* pins, int n) {
  PinMask m = 0;
  for (int i = 0; i < n; ++i) m |= PinBit(pins[i]);
  return m;
}

}  // namespace

PinMask& Drivers::Of(Family family) {
  switch (family) {
    case Family::Ground:
      return ground;
    case Family::ModuleGround:
      return moduleGround;
    case Family::Vcp:
      return vcp;
    case Family::Vhh:
      return vhh;
    case Family::Vhhenc:
      return vhhenc;
    case Family::Vop:
      return vop;
    case Family::Vopx:
      return vopx;
    case Family::Capacitor:
      return capacitor;
    case Family::Oscillator:
      break;
  }
  return oscillator;
}

Drivers DecodeDrivers(const RegisterFile& regs, bool variantOneBoard) {
  Drivers d;
  const bool bankB = (regs[0xF7] & 0x10) != 0;
  for (int i = 0; i < kSwitches.count; ++i) {
    const SwitchBit& s = kSwitches.bits[i];
    if (s.gate == Gate::BankB && !bankB) continue;
    if (s.gate == Gate::Module && !variantOneBoard) continue;
    if ((regs[s.reg] >> s.bit) & 1) d.Of(s.family) |= PinBit(s.pin);
  }
  const uint8_t ef = regs[0xEF];
  if (!bankB) {
    const int code = (((ef >> 7) & 1) << 2) | (((ef >> 6) & 1) << 1) | (ef & 1);
    d.ground |= PinBit(kGroundCodePins[code]);
  }
  if ((regs[0xF6] & 0x80) == 0) d.capacitor = PinBit(kCapacitorPins[regs[0xF7] >> 6]);
  if ((ef & 0x18) == 0x18) d.oscillator = MaskOf(kOscillatorPins, 4);
  return d;
}

PinMask WiredPins(Family family) {
  switch (family) {
    case Family::Capacitor:
      return MaskOf(kCapacitorPins, 4);
    case Family::Oscillator:
      return MaskOf(kOscillatorPins, 4);
    default:
      break;
  }
  Drivers all;
  for (int i = 0; i < kSwitches.count; ++i) {
    all.Of(kSwitches.bits[i].family) |= PinBit(kSwitches.bits[i].pin);
  }
  all.ground |= MaskOf(kGroundCodePins, 8);
  return all.Of(family);
}

}  // namespace qz::sim
