// SPDX-License-Identifier: GPL-2.0-or-later
// The line format of the port trace.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qz {

std::string TraceOutLine(uint16_t port, uint8_t value);  // "out PPPP VV"
std::string TraceInLine(uint16_t port, uint8_t value);   // "in PPPP VV"
std::string TraceDelayLine(int units);                   // "delay N"
std::string TraceToneLine(uint16_t divisor);             // "tone DDDD"
// "out PPPP VV" or "in PPPP VV" into `line` (room for kTracePortLineSize),
// without line end and without any library call: async-signal-safe.
// Returns its length.
inline constexpr size_t kTracePortLineSize = 12;
size_t FormatTracePortLine(char* line, bool in, uint16_t port, uint8_t value);
inline constexpr const char* kTraceDelayLong = "delay long";
inline constexpr const char* kTraceDelayShort = "delay short";

}  // namespace qz
