// Delays calibrated against the tick counter, and speaker tones.
#pragma once
#include <cstdint>

#include "link/state.h"

namespace qz {

// 0 when the table is set (or kept on a slow machine), 1 when too fast.
int CalibrateDelays();
void DelayUnits(int16_t n);
void DelayLong();
void DelayShort();
void PlayTone(uint16_t n);

}  // namespace qz
