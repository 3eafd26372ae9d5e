/*
 * Turns port-trace events into their lines of text, without a line end. Hex fields are upper case
 * and zero-padded: port 0x378 with value 5 gives "out 0378 05".
 */
#include "platform/trace_format.h"

#include <cstdio>

namespace qz {

std::string TraceOutLine(uint16_t port, uint8_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "out %04X %02X", port, value);
  return buf;
}

std::string TraceInLine(uint16_t port, uint8_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "in %04X %02X", port, value);
  return buf;
}

std::string TraceDelayLine(int units) { return "delay " + std::to_string(units); }

std::string TraceToneLine(uint16_t divisor) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "tone %04X", divisor);
  return buf;
}

}  // namespace qz
