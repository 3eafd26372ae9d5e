// SPDX-License-Identifier: GPL-2.0-or-later
// The presence probe: five positions of the programmer's identity sequence,
// checked by Link::ProbeProgrammer.
#pragma once
#include <cstdint>

namespace qz {

struct ProbeEntry {
  uint8_t count;     // positions the sequence is advanced
  uint8_t expected;  // identity byte expected there
};

inline constexpr ProbeEntry ProbeTable[5] = {
    {0x00, 0x51}, {0x03, 0x46}, {0x11, 0x1C}, {0x5E, 0x38}, {0xE3, 0x3E},
};

}  // namespace qz
