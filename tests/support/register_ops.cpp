// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/register_ops.h"

#include <cstdio>

namespace qz::test {

namespace {

// Decodes recorded port accesses back into register operations by matching fixed runs of lines.
// The scan walks the trace with one index: an address select is tried first, then the write or
// read that may follow it, and whatever matches no pattern is emitted alone, so each step moves
// the index forward. RegisterAccesses filters that result.
struct Access {
  bool out;
  unsigned port;
  unsigned value;
};

bool Parse(const std::string& line, Access* a) {
  char dir[4] = {};
  if (std::sscanf(line.c_str(), "%3s %x %x", dir, &a->port, &a->value) != 3) return false;
  a->out = std::string(dir) == "out";
  // The direction test also rejects other lines that happen to scan: "tone 2E9C" yields "ton", 0xE
  // and 0x2E9C, three fields, yet is no port access.
  return a->out || std::string(dir) == "in";
}

std::string Hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

}  // namespace

std::vector<std::string> RegisterOps(const std::vector<std::string>& trace, uint16_t base, size_t from) {
  std::vector<std::string> ops;
  const unsigned data = base, status = base + 1u, control = base + 2u;
  size_t i = from;
  // A negative value matches whatever was transferred. An index past the end is a mismatch, so a
  // sequence cut short at the end of the trace is never read beyond it.
  auto at = [&](size_t k, bool out, unsigned port, int value) {
    Access a{};
    if (k >= trace.size() || !Parse(trace[k], &a)) return false;
    return a.out == out && a.port == port && (value < 0 || a.value == static_cast<unsigned>(value));
  };
  // Ignores the parse result, so call it just for lines that at() has already accepted.
  auto valueAt = [&](size_t k) {
    Access a{};
    Parse(trace[k], &a);
    return a.value;
  };
  while (i < trace.size()) {
    Access a{};
    if (!Parse(trace[i], &a)) {
      ops.push_back(trace[i]);
      ++i;
      continue;
    }
    if (a.out && a.port == data && at(i + 1, true, control, 0x04) && at(i + 2, true, control, 0x00)) {
      const unsigned code = a.value;
      // Data write follows?
      if (at(i + 3, true, data, -1) && at(i + 4, true, control, 0x02) && at(i + 5, true, control, 0x00)) {
        ops.push_back("W " + Hex2(code) + " " + Hex2(valueAt(i + 3)));
        i += 6;
        continue;
      }
      if (at(i + 3, true, control, 0x01) && at(i + 4, false, status, -1) && at(i + 5, true, control, 0x09) &&
          at(i + 6, false, status, -1) && at(i + 7, true, control, 0x00)) {
        // The register arrives as two nibbles, each in the upper half of a status read, low nibble
        // first: reads of D0 and then 70 give 70 | 0D = 7D.
        const unsigned v = (valueAt(i + 6) & 0xF0) | ((valueAt(i + 4) & 0xF0) >> 4);
        ops.push_back("R " + Hex2(code) + " = " + Hex2(v));
        i += 8;
        continue;
      }
      ops.push_back("?? select " + Hex2(code));
      // Just the three select lines are consumed; what follows is decoded afresh.
      i += 3;
      continue;
    }
    if (a.out && a.port == control) {
      ops.push_back("ctrl " + Hex2(a.value));
      ++i;
      continue;
    }
    ops.push_back("?? " + trace[i]);
    ++i;
  }
  return ops;
}

std::vector<std::string> RegisterAccesses(const std::vector<std::string>& trace, uint16_t base, size_t from) {
  std::vector<std::string> out;
  for (const std::string& op : RegisterOps(trace, base, from)) {
    if (op.rfind("W ", 0) == 0 || op.rfind("R ", 0) == 0) out.push_back(op);
  }
  return out;
}

}  // namespace qz::test
