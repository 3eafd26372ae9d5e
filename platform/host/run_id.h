// SPDX-License-Identifier: GPL-2.0-or-later
// The id of one self-test run, carried by every record of the run, so that
// runs appended to one file at once (several burn-ins, several ports, several
// machines) can be told apart.
#pragma once
#include <cstdint>
#include <string>

namespace qz {

// 16 lower-case hex digits of a random 64-bit number from getrandom(2): no
// two runs share one, on one machine or across machines, without any
// coordination. When the kernel's generator cannot answer at once (early
// boot, an old kernel), the digits are mixed from the process id and the two
// clocks instead, still unique on the machine.
std::string NewRunId();

// The digits of a 64-bit number as NewRunId writes them.
std::string RunIdText(uint64_t value);

}  // namespace qz
