// SPDX-License-Identifier: GPL-2.0-or-later
// The time base of the calibrated delays: a BIOS-style tick counter
// (1193182/65536 Hz) read by fixed-cost polling passes.
#pragma once
#include <cstdint>

namespace qz {

// One polling pass costs 1/50000 of a tick, so a calibrated delay unit
// (a fiftieth of a tick) is 1000 passes on every machine.
inline constexpr uint32_t kPassesPerTick = 50000;
inline constexpr uint32_t kPassesPerUnit = kPassesPerTick / 50;
// A tick is 65536 / 1193182 s, the period of the PC timer's tick.
inline constexpr double kSecondsPerPass = 65536.0 / 1193182.0 / kPassesPerTick;

class Clock {
 public:
  virtual ~Clock() = default;
  // One polling pass: reads the tick count. Costs one pass of time.
  virtual uint32_t PollTick() = 0;
  // `passes` polling passes whose reads nobody looks at (the delay loop's):
  // the same time as that many PollTick() calls.
  virtual void RunPasses(uint64_t passes) {
    for (; passes != 0; --passes) PollTick();
  }
  // Blocks until the passes made so far have really elapsed.
  virtual void Settle() = 0;
  // The clock's present time in passes since it was created; the simulated
  // programmer uses it to model time-dependent pin behaviour.
  virtual uint64_t NowPasses() = 0;
};

}  // namespace qz
