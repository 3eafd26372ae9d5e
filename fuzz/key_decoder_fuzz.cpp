// SPDX-License-Identifier: GPL-2.0-or-later
// The key decoder on any bytes with any timing. Checked: a pending sequence
// always has a deadline ahead, nothing is pending once its deadline has
// passed, no keystroke is empty, and afterwards a complete sequence in the
// form of a key gives exactly one keystroke (a reply gives none), whole or
// byte by byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

using qz::KeyDecoder;
using qz::KeyStroke;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<KeyStroke> PopAll(KeyDecoder& d) {
  std::vector<KeyStroke> keys;
  for (KeyStroke k; d.Pop(k);) {
    Check(k.ch != 0 || k.scan != 0);
    keys.push_back(k);
  }
  return keys;
}

// A CSI or SS3 sequence made of the last input bytes: digits and ';' as its
// parameters, then a final byte; how many keystrokes it must give.
struct Probe {
  std::string bytes;
  size_t keys;
};

Probe MakeProbe(const uint8_t* data, size_t size) {
  static const char kFinals[] = "~^@$ABCDFHPQRSZEGabcdy";
  const size_t take = size < 24 ? size : 24;
  std::string params;
  bool separator = false;
  for (size_t i = size - take; i + 1 < size; ++i) {
    const char c = "0123456789;"[data[i] % 11];
    separator = separator || c == ';';
    params += c;
  }
  const uint8_t last = size > 0 ? data[size - 1] : 0;
  const char final = kFinals[last % (sizeof kFinals - 1)];
  const bool ss3 = (last & 0x80) != 0 && final >= 'A' && final <= 'Z';
  if (ss3) return {"\x1bO" + params + final, 1};
  if (final == '$' && (separator || params.empty())) params = "5";  // rxvt's '$' follows a bare number
  // The parameters as numbers, saturated; more than 16 bytes are out of range, too.
  uint64_t first = 0;
  bool firstGiven = false;
  bool outOfRange = params.size() > 16;
  uint64_t value = 0;
  bool pastFirst = false;
  for (char c : params) {
    if (c == ';') {
      pastFirst = true;
      value = 0;
      continue;
    }
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), 1000000);
    outOfRange = outOfRange || value > 65535;
    if (!pastFirst) {
      first = value;
      firstGiven = true;
    }
  }
  size_t keys = 1;
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    if (final == '~' && !outOfRange && (first == 200 || first == 201)) keys = 0;  // paste brackets
  } else if (firstGiven && first != 1 && !outOfRange) {
    keys = 0;  // a report, such as a cursor position
  }
  return {"\x1b[" + params + final, keys};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder d;
  uint64_t now = 1000;
  size_t i = 0;
  // Chunks: a control byte (gap 0..63 ms, length 1..4), then the chunk's bytes.
  while (i < size) {
    const uint8_t control = data[i++];
    now += control & 0x3F;
    const size_t len = 1 + (control >> 6);
    const size_t n = len < size - i ? len : size - i;
    if (n == 0) {
      d.Tick(now);
    } else {
      d.Feed(std::string(reinterpret_cast<const char*>(data + i), n), now);
    }
    i += n;
    if (auto deadline = d.Deadline()) Check(*deadline > now);
    PopAll(d);
  }
  // Once the timeout has passed since the last byte, nothing is pending.
  now += qz::kEscTimeoutMs;
  d.Tick(now);
  Check(!d.Deadline());
  PopAll(d);

  const Probe probe = MakeProbe(data, size);
  d.Feed(probe.bytes, now);
  Check(!d.Deadline());
  const std::vector<KeyStroke> whole = PopAll(d);
  Check(whole.size() == probe.keys);
  KeyDecoder bytewise;
  for (char c : probe.bytes) bytewise.Feed(std::string(1, c), ++now);
  bytewise.Tick(now + qz::kEscTimeoutMs);
  Check(PopAll(bytewise) == whole);
  return 0;
}
