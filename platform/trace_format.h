// The line format of the port trace.
#pragma once
#include <cstdint>
#include <string>

namespace qz {

std::string TraceOutLine(uint16_t port, uint8_t value);  // "out PPPP VV"
std::string TraceInLine(uint16_t port, uint8_t value);   // "in PPPP VV"
std::string TraceDelayLine(int units);                   // "delay N"
std::string TraceToneLine(uint16_t divisor);             // "tone DDDD"
inline constexpr const char* kTraceDelayLong = "delay long";
inline constexpr const char* kTraceDelayShort = "delay short";

}  // namespace qz
