// SPDX-License-Identifier: GPL-2.0-or-later
// The 40-pin ZIF socket drawn in plain ASCII, seen from above: pin 1 at the
// top left, pins 1 to 20 down the left side, 21 to 40 up the right side, the
// failing pin marked X with an arrow that names it; each suspect pin (one
// whose level read wrong) marked ! (or * when it is the failing pin itself),
// with a legend below.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "selftest/evidence.h"

namespace qz {

// The picture's lines, without line ends; nothing for a pin outside 1..40.
// Without suspects it is the picture of the failing pin alone.
std::vector<std::string> PinPicture(int pin, const std::vector<int>& suspects = {});

// The same socket with a count at each pin (index 1..40; 'o' for none) and
// an arrow at each pin of the highest count: where failures gather.
std::vector<std::string> PinCountPicture(const ByPin<uint32_t>& counts);

}  // namespace qz
