// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/trace_format.h"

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

size_t FormatTracePortLine(char* line, bool in, uint16_t port, uint8_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t n = 0;
  for (const char* head = in ? "in " : "out "; *head != '\0'; ++head) line[n++] = *head;
  for (int shift = 12; shift >= 0; shift -= 4) line[n++] = kHex[(port >> shift) & 0xF];
  line[n++] = ' ';
  line[n++] = kHex[value >> 4];
  line[n++] = kHex[value & 0xF];
  return n;
}

std::string TraceDelayLine(int units) { return "delay " + std::to_string(units); }

std::string TraceToneLine(uint16_t divisor) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "tone %04X", divisor);
  return buf;
}

}  // namespace qz
