// SPDX-License-Identifier: GPL-2.0-or-later
// The tick counter on Linux: CLOCK_MONOTONIC read as a BIOS-style tick
// (1193182/65536 Hz) counted from the clock's creation.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/host/clock.h"
#include "platform/host/wake_margin.h"

namespace qz {

// Polling passes cost a fixed virtual time (1/kPassesPerTick of a tick) and
// never spin: the real time they stand for is paid at Settle(), asleep but
// for a last stretch, spun, that the recent sleeps' overshoot sizes.
class MonotonicClock : public Clock {
 public:
  MonotonicClock();

  uint32_t PollTick() override;
  void RunPasses(uint64_t passes) override;
  void Settle() override;
  uint64_t NowPasses() override;

  // How long after its deadline the last Settle() returned, in nanoseconds
  // (0: on time, or nothing to wait for).
  int64_t LastLateNs() const { return lastLateNs_; }
  // How long the last Settle() spun before its deadline, in nanoseconds.
  int64_t LastSpinNs() const { return lastSpinNs_; }
  // The spin before each deadline, as the recent sleeps have sized it.
  int64_t SpinNs() const { return margin_.Ns(); }

  // Called before each sleep of Settle(): the full screen brings the terminal
  // up to date there, the self-test without it its progress line.
  void SetBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }
  // Called at the end of every Settle(), before its last stretch is spun:
  // what must be done by the time the wait is over (the report's line on the
  // disk). A hook that takes longer makes the wait end late.
  void SetAtWaitEnd(std::function<void()> hook) { atWaitEnd_ = std::move(hook); }

  // Time units: 1 s is kSubPerSecond sub-units, so that both a pass and a
  // nanosecond convert exactly.
  static constexpr uint64_t kSubPerSecond = 1193182ull * kPassesPerTick;
  static constexpr uint64_t kSubPerPass = 65536;
  static constexpr uint64_t kSubPerTick = kSubPerPass * kPassesPerTick;

 private:
  // Real time since creation, in sub-units.
  uint64_t RealNow() const;
  void CatchUp();
  // Sleeps until the spin margin before the deadline, if there is time to;
  // the real time it returns at.
  uint64_t Sleep(uint64_t deadline, uint64_t now);

  int64_t startSec_ = 0;
  int64_t startNsec_ = 0;
  uint64_t virtualNow_ = 0;
  // The next pass first catches up with real time (set after each Settle).
  bool catchUp_ = true;
  std::function<void()> beforeWait_;
  std::function<void()> atWaitEnd_;
  WakeMargin margin_;
  int64_t lastLateNs_ = 0;
  int64_t lastSpinNs_ = 0;
};

}  // namespace qz
