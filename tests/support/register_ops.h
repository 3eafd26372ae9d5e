// SPDX-License-Identifier: GPL-2.0-or-later
// Decodes a recorded port trace into programmer register operations, so that
// tests can state the register traffic they expect ("W E7 7D", "R E0", "delay 5").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

// Lines that are not part of a register operation (delays, tones, port
// state changes) are kept as they stand ("delay 50", "tone 2E9C",
// "ctrl E4"). A malformed sequence yields a line starting with "??".
std::vector<std::string> RegisterOps(const std::vector<std::string>& trace, uint16_t base, size_t from = 0);

// Only the register writes and reads.
std::vector<std::string> RegisterAccesses(const std::vector<std::string>& trace, uint16_t base, size_t from = 0);

}  // namespace qz::test
