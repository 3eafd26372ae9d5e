// SPDX-License-Identifier: GPL-2.0-or-later
// Constant tables of the self-test steps: the pins each step walks, in test
// order, and the register writes that switch a driver onto a pin.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace qz {

// One register write: select code and value.
struct RegWrite {
  uint8_t reg;
  uint8_t value;
};

// The switch of one pin: writing `value` to `reg` turns it on.
struct PinSwitch {
  uint16_t pin;
  uint8_t reg;
  uint8_t value;
};

// Pin tables are closed by a 0 entry.
inline constexpr uint16_t kEndOfTable = 0;

// --- Capacitor pins (step 2) -------------------------------------------------

struct CapPin {
  uint16_t pin;
  uint8_t select;      // value of 0xF7 that routes the capacitor to the pin
  uint8_t reg;         // PinLatch register that holds the pin
  uint8_t expectedOn;  // that register while the capacitor is on
};

inline constexpr CapPin CapTable[] = {
    {40, 0x00, 0xE4, 0x7F},
    {30, 0x40, 0xE3, 0xDF},
    {32, 0x80, 0xE3, 0x7F},
    {34, 0xC0, 0xE4, 0xFD},
};

// --- Ground pins (step 3) ----------------------------------------------------

inline constexpr uint16_t GroundTableA[] = {1, 8, 10, 11, 14, 16, 20, 21, 25, 27, 28, 29, 30, 40, kEndOfTable};
inline constexpr uint16_t GroundTableB[] = {17, 19, 29, 31, 32, kEndOfTable};

// The writes that follow the common clearing writes of a ground selection.
struct GroundSelection {
  uint16_t pin;
  uint8_t count;
  RegWrite writes[2];
};

// 0xEF bits 7, 6 and 0 name one of eight pins while 0xF7 is 0x00; with 0xF7
// at 0x10, bits 0-5 of 0xF6 name one pin each.
inline constexpr GroundSelection GroundSelectionMap[] = {
    {1, 1, {{0xEF, 0x40}, {}}},
    {8, 2, {{0xF6, 0x81}, {0xF7, 0x10}}},
    {10, 2, {{0xF6, 0x82}, {0xF7, 0x10}}},
    {11, 1, {{0xEF, 0x01}, {}}},
    {14, 2, {{0xF6, 0x84}, {0xF7, 0x10}}},
    {16, 2, {{0xF6, 0x88}, {0xF7, 0x10}}},
    {20, 1, {{0xEF, 0x00}, {}}},
    {21, 1, {{0xEF, 0x41}, {}}},
    {25, 2, {{0xF6, 0x90}, {0xF7, 0x10}}},
    {27, 2, {{0xF6, 0xA0}, {0xF7, 0x10}}},
    {28, 1, {{0xEF, 0x80}, {}}},
    {29, 1, {{0xEF, 0x81}, {}}},
    {30, 1, {{0xEF, 0xC0}, {}}},
    {40, 1, {{0xEF, 0xC1}, {}}},
};

// Module register 0x01, one bit per pin.
inline constexpr PinSwitch ModuleGroundMap[] = {
    {17, 0x01, 0x01}, {19, 0x01, 0x02}, {29, 0x01, 0x04}, {31, 0x01, 0x08}, {32, 0x01, 0x10},
};

// --- VCP pins (step 4) -------------------------------------------------------

inline constexpr uint16_t VcpTable[] = {1,  5,  7,  8,  9,  10, 12, 13, 15, 16, 19, 20, 21, 24,
                                        25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 39, 40, kEndOfTable};

inline constexpr PinSwitch VcpSwitchMap[] = {
    {1, 0xEE, 0x20},  {5, 0xEE, 0x10},  {7, 0xEE, 0x08},  {8, 0xEC, 0x01},  {9, 0xEE, 0x04},  {10, 0xEC, 0x02},
    {12, 0x02, 0x01}, {13, 0xEC, 0x04}, {15, 0xEC, 0x10}, {16, 0xEC, 0x20}, {19, 0xF7, 0x11}, {20, 0xF7, 0x12},
    {21, 0xF7, 0x14}, {24, 0xEE, 0x80}, {25, 0xEE, 0x40}, {26, 0xEE, 0x02}, {27, 0xEE, 0x01}, {28, 0xED, 0x80},
    {29, 0xED, 0x40}, {30, 0xED, 0x20}, {31, 0xED, 0x10}, {32, 0xED, 0x08}, {33, 0xEC, 0x40}, {34, 0xED, 0x04},
    {36, 0xED, 0x02}, {39, 0x02, 0x02}, {40, 0xED, 0x01},
};

// --- VHH and VHHenc pins (steps 5 and 6) -------------------------------------

inline constexpr uint16_t VhhTable[] = {1,  3,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,         21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 38, 40, kEndOfTable};

// 0xF0..0xF4 in the PinLatch layout, but pins 3 and 8 sit in module register 0x02.
inline constexpr PinSwitch VhhSwitchMap[] = {
    {1, 0xF0, 0x01},  {3, 0x02, 0x04},  {8, 0x02, 0x08},  {9, 0xF1, 0x01},  {10, 0xF1, 0x02}, {11, 0xF1, 0x04},
    {12, 0xF1, 0x08}, {13, 0xF1, 0x10}, {14, 0xF1, 0x20}, {15, 0xF1, 0x40}, {16, 0xF1, 0x80}, {17, 0xF2, 0x01},
    {18, 0xF2, 0x02}, {19, 0xF2, 0x04}, {20, 0xF2, 0x08}, {21, 0xF2, 0x10}, {22, 0xF2, 0x20}, {23, 0xF2, 0x40},
    {24, 0xF2, 0x80}, {25, 0xF3, 0x01}, {26, 0xF3, 0x02}, {27, 0xF3, 0x04}, {28, 0xF3, 0x08}, {29, 0xF3, 0x10},
    {30, 0xF3, 0x20}, {31, 0xF3, 0x40}, {32, 0xF3, 0x80}, {34, 0xF4, 0x02}, {38, 0xF4, 0x20}, {40, 0xF4, 0x80},
};

inline constexpr uint16_t VhhencTable[] = {28, 29, 30, 31, 32, 33, 34, kEndOfTable};

// All in 0xF5, in falling bit order.
inline constexpr PinSwitch VhhencSwitchMap[] = {
    {28, 0xF5, 0x80}, {29, 0xF5, 0x40}, {30, 0xF5, 0x20}, {31, 0xF5, 0x10},
    {32, 0xF5, 0x08}, {33, 0xF5, 0x04}, {34, 0xF5, 0x02},
};

// --- VOP and VOPX pins (steps 7 and 8) ---------------------------------------

inline constexpr uint16_t VopTable[] = {1,  5,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 36, kEndOfTable};

// 0xE8..0xEC in the PinLatch layout.
inline constexpr PinSwitch VopSwitchMap[] = {
    {1, 0xE8, 0x01},  {5, 0xE8, 0x10},  {6, 0xE8, 0x20},  {7, 0xE8, 0x40},  {9, 0xE9, 0x01},  {10, 0xE9, 0x02},
    {11, 0xE9, 0x04}, {12, 0xE9, 0x08}, {13, 0xE9, 0x10}, {14, 0xE9, 0x20}, {15, 0xE9, 0x40}, {16, 0xE9, 0x80},
    {17, 0xEA, 0x01}, {18, 0xEA, 0x02}, {19, 0xEA, 0x04}, {20, 0xEA, 0x08}, {21, 0xEA, 0x10}, {22, 0xEA, 0x20},
    {23, 0xEA, 0x40}, {24, 0xEA, 0x80}, {25, 0xEB, 0x01}, {26, 0xEB, 0x02}, {27, 0xEB, 0x04}, {28, 0xEB, 0x08},
    {29, 0xEB, 0x10}, {30, 0xEB, 0x20}, {31, 0xEB, 0x40}, {32, 0xEB, 0x80}, {36, 0xEC, 0x08},
};

inline constexpr uint16_t VopxTable[] = {7, 25, kEndOfTable};

// 0xEF is written whole: the second pin's switch replaces the first's.
inline constexpr PinSwitch VopxSwitchMap[] = {{7, 0xEF, 0x02}, {25, 0xEF, 0x04}};

// --- Oscillator pins (step 9) ------------------------------------------------

struct OscPhase {
  uint16_t pin;
  uint8_t reg;
  uint8_t mask;
  bool shortWait;  // DelayShort between the two reads of a poll
  bool endsStep;   // a timeout ends the step at once
};

inline constexpr OscPhase OscPhases[] = {
    {2, 0xE0, 0x02, false, true},
    {3, 0xE0, 0x04, false, true},
    {18, 0xE2, 0x02, true, true},
    {19, 0xE2, 0x04, false, false},
};

inline constexpr int kOscPollLimit = 5000;

// --- Lookups and consistency checks ------------------------------------------

template <size_t N>
constexpr const PinSwitch* FindPinSwitch(const PinSwitch (&map)[N], uint16_t pin) {
  for (const PinSwitch& s : map) {
    if (s.pin == pin) return &s;
  }
  return nullptr;
}

template <size_t N>
constexpr const GroundSelection* FindGroundSelection(const GroundSelection (&map)[N], uint16_t pin) {
  for (const GroundSelection& s : map) {
    if (s.pin == pin) return &s;
  }
  return nullptr;
}

// The socket pin of bit `bit` (0..7) of PinLatch register `reg` (0xE0..0xE4),
// in the layout every pin table follows; 0 for any other register.
constexpr uint16_t LatchPin(uint8_t reg, int bit) {
  return reg >= 0xE0 && reg <= 0xE4 && bit >= 0 && bit < 8 ? static_cast<uint16_t>((reg - 0xE0) * 8 + bit + 1) : 0;
}

namespace tables {

// The bit of socket pin n (1..40) in its PinLatch register.
constexpr uint8_t PinBit(uint16_t pin) { return static_cast<uint8_t>(1u << ((pin - 1) % 8)); }

// Whether the map holds the pin (kept free of pointer comparisons, which
// some sanitizer builds do not allow in constant expressions).
template <typename Entry, size_t M>
constexpr bool Holds(const Entry (&map)[M], uint16_t pin) {
  for (const Entry& e : map) {
    if (e.pin == pin) return true;
  }
  return false;
}

template <size_t N>
constexpr size_t Length(const uint16_t (&table)[N]) {
  size_t n = 0;
  while (n < N && table[n] != kEndOfTable) ++n;
  return n;
}

// Every pin of the table has a switch, and the map holds no other pin.
template <size_t N, size_t M>
constexpr bool MapsExactly(const uint16_t (&table)[N], const PinSwitch (&map)[M]) {
  if (Length(table) != M || Length(table) != N - 1) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    if (!Holds(map, table[i])) return false;
  }
  return true;
}

// A bank of five registers in the PinLatch layout, starting at `base`.
template <size_t M>
constexpr bool LatchLayout(const PinSwitch (&map)[M], uint8_t base, uint16_t except1, uint16_t except2) {
  for (const PinSwitch& s : map) {
    if (s.pin == except1 || s.pin == except2) continue;
    if (s.reg != base + (s.pin - 1) / 8 || s.value != PinBit(s.pin)) return false;
  }
  return true;
}

}  // namespace tables

static_assert(tables::Length(GroundTableA) == 14 && tables::Length(GroundTableB) == 5);
static_assert(tables::Length(GroundTableA) == std::size(GroundSelectionMap));
static_assert([] {
  for (size_t i = 0; i < std::size(GroundSelectionMap); ++i) {
    if (!tables::Holds(GroundSelectionMap, GroundTableA[i])) return false;
  }
  return true;
}());
static_assert(tables::MapsExactly(GroundTableB, ModuleGroundMap));
static_assert(tables::MapsExactly(VcpTable, VcpSwitchMap) && tables::Length(VcpTable) == 27);
static_assert(tables::MapsExactly(VhhTable, VhhSwitchMap) && tables::Length(VhhTable) == 30);
static_assert(tables::MapsExactly(VhhencTable, VhhencSwitchMap) && tables::Length(VhhencTable) == 7);
static_assert(tables::MapsExactly(VopTable, VopSwitchMap) && tables::Length(VopTable) == 29);
static_assert(tables::MapsExactly(VopxTable, VopxSwitchMap));
static_assert(tables::LatchLayout(VhhSwitchMap, 0xF0, 3, 8));
static_assert(tables::LatchLayout(VopSwitchMap, 0xE8, 0, 0));
static_assert([] {
  for (const CapPin& c : CapTable) {
    if (LatchPin(c.reg, __builtin_ctz(static_cast<unsigned>(~c.expectedOn & 0xFF))) != c.pin) return false;
  }
  for (const OscPhase& o : OscPhases) {
    if (LatchPin(o.reg, __builtin_ctz(o.mask)) != o.pin) return false;
  }
  return LatchPin(0xE0, 0) == 1 && LatchPin(0xE4, 7) == 40 && LatchPin(0xE5, 0) == 0;
}());

}  // namespace qz
