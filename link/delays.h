// Delays calibrated against the tick counter, and speaker tones.
#pragma once
#include <cstdint>

namespace qz {

// Loop counts of the delay table; a count c runs c - 1 polling passes.
struct DelayTable {
  uint16_t unit50 = 426;  // DelayLong
  uint16_t unit40 = 341;
  uint16_t unit30 = 256;
  uint16_t unit20 = 171;
  uint16_t unit10 = 86;
  uint16_t unit5 = 43;
  uint16_t unit4 = 35;
  uint16_t unit3 = 26;
  uint16_t unit2 = 18;
  uint16_t unit1 = 9;  // DelayUnits, per unit
  uint16_t half = 5;
  uint16_t fifth = 3;
  uint16_t tenth = 2;
  uint16_t twentieth = 1;  // DelayShort
  uint16_t fiftieth = 1;
  uint16_t hundredth = 1;
};

extern DelayTable Delays;

// 0 when the table is set (or kept on a slow machine), 1 when too fast.
int CalibrateDelays();
void DelayUnits(int16_t n);
void DelayLong();
void DelayShort();
void PlayTone(uint16_t n);

}  // namespace qz
