// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmarks' time: a POSIX clock read in seconds, and a program clock on
// which no time passes (each polling pass only counts), for what the run's
// own work costs; and the waits a run asks for.
#pragma once
#include <time.h>

#include <cstdint>
#include <vector>

#include "platform/host/clock.h"
#include "platform/ports/trace.h"

namespace qz::bench {

inline double Seconds(clockid_t id = CLOCK_MONOTONIC) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class NoWaitClock : public Clock {
 public:
  uint64_t passes = 0;
  uint32_t PollTick() override { return static_cast<uint32_t>(++passes / kPassesPerTick); }
  void RunPasses(uint64_t n) override { passes += n; }
  void Settle() override {}
  uint64_t NowPasses() override { return passes; }
};

// The waits a run asks for, in delay units, in order.
class WaitList : public Trace {
 public:
  std::vector<double> units;
  void Out(uint16_t, uint8_t) override {}
  void In(uint16_t, uint8_t) override {}
  void Delay(int n) override { units.push_back(n); }
  void DelayLong() override { units.push_back(50); }
  void DelayShort() override { units.push_back(1.0 / 20); }
  void Tone(uint16_t) override {}
};

}  // namespace qz::bench
