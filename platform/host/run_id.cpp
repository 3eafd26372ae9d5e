// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/run_id.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace qz {

namespace {

uint64_t ClockNanos(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// splitmix64's finaliser: every input bit reaches every output bit.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

std::string RunIdText(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string NewRunId() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return RunIdText(value);
  // Two runs of one process differ by the time they start, two processes by their id.
  value = Mix(ClockNanos(CLOCK_REALTIME) ^ Mix(ClockNanos(CLOCK_MONOTONIC)) ^ (static_cast<uint64_t>(getpid()) << 40));
  return RunIdText(value);
}

}  // namespace qz
