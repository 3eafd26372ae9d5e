// SPDX-License-Identifier: GPL-2.0-or-later
// How long before a deadline a wait stops sleeping and spins, sized from the
// wake-up overshoot of the recent sleeps (how much later than asked they
// returned), so that a wait ends close to its deadline for little CPU.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace qz {

class WakeMargin {
 public:
  // The bounds: a spin too short to matter is not worth a clock read, and an
  // overshoot beyond the upper bound is the scheduler's, which no spin cures.
  static constexpr int64_t kMinNs = 5'000;
  static constexpr int64_t kMaxNs = 250'000;
  // Until sleeps have been seen.
  static constexpr int64_t kStartNs = 150'000;
  // The overshoots looked at, and how many of them the margin covers: an
  // eighth. A wait that wakes early spins the margin less its overshoot, in
  // CPU; one that wakes late ends late by its overshoot less the margin. The
  // overshoots of a sleep lie close together (tens of microseconds apart at a
  // real-time priority), so the low eighth ends most waits a few
  // microseconds late and spins an eighth of them, briefly: half the spin
  // of the low quartile for a microsecond or two more of lateness.
  static constexpr size_t kWindow = 64;
  static constexpr size_t kCovered = kWindow / 8;

  int64_t Ns() const { return marginNs_; }
  // One sleep's overshoot (negative: it returned early): a few tens of
  // nanoseconds, as the window is kept sorted beside its ring.
  void Observe(int64_t overshootNs);

 private:
  std::array<int64_t, kWindow> seen_{};    // the ring, oldest at next_ once full
  std::array<int64_t, kWindow> sorted_{};  // the same samples in order
  size_t count_ = 0;                       // samples taken, up to kWindow
  size_t next_ = 0;                        // where the next sample goes
  int64_t marginNs_ = kStartNs;
};

}  // namespace qz
