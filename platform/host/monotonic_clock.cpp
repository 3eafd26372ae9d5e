// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/monotonic_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/signals.h"

namespace qz {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
// Sub-units per nanosecond as an exact fraction: 59.6591 = 596591 / 10000.
constexpr uint64_t kSubPerNsNum = 596591;
constexpr uint64_t kSubPerNsDen = 10000;
static_assert(MonotonicClock::kSubPerSecond * kSubPerNsDen == kSubPerNsNum * kNsPerSecond);

// Nanoseconds and sub-units, for spans (a span of a whole run would overflow).
uint64_t SpanToSub(int64_t ns) { return static_cast<uint64_t>(ns) * kSubPerNsNum / kSubPerNsDen; }
int64_t SpanToNs(uint64_t sub) { return static_cast<int64_t>(sub * kSubPerNsDen / kSubPerNsNum); }

}  // namespace

MonotonicClock::MonotonicClock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  startSec_ = ts.tv_sec;
  startNsec_ = ts.tv_nsec;
}

uint64_t MonotonicClock::RealNow() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t sec = ts.tv_sec - startSec_;
  int64_t nsec = ts.tv_nsec - startNsec_;
  if (nsec < 0) {
    nsec += kNsPerSecond;
    --sec;
  }
  if (sec < 0) return 0;
  return static_cast<uint64_t>(sec) * kSubPerSecond + static_cast<uint64_t>(nsec) * kSubPerNsNum / kSubPerNsDen;
}

void MonotonicClock::CatchUp() {
  // The first pass of a run starts from the present; the passes after it are
  // counted in virtual time alone, so a run lasts exactly its passes.
  if (catchUp_) {
    virtualNow_ = std::max(virtualNow_, RealNow());
    catchUp_ = false;
  }
}

uint32_t MonotonicClock::PollTick() {
  CatchUp();
  virtualNow_ += kSubPerPass;
  return static_cast<uint32_t>(virtualNow_ / kSubPerTick);
}

void MonotonicClock::RunPasses(uint64_t passes) {
  if (passes == 0) return;
  CatchUp();
  virtualNow_ += passes * kSubPerPass;
}

void MonotonicClock::Settle() {
  // Every wait is a safe point for a stop that is not held.
  CheckPendingStop();
  const uint64_t deadline = virtualNow_;
  catchUp_ = true;
  uint64_t now = RealNow();
  if (now < deadline) now = Sleep(deadline, now);
  // What must be done by the end of the wait, then the last stretch spun.
  if (atWaitEnd_) {
    atWaitEnd_();
    now = RealNow();
  }
  const uint64_t spinFrom = now;
  while (now < deadline) now = RealNow();
  lastSpinNs_ = SpanToNs(now - spinFrom);
  lastLateNs_ = SpanToNs(now - deadline);
}

uint64_t MonotonicClock::Sleep(uint64_t deadline, uint64_t now) {
  const uint64_t spin = SpanToSub(margin_.Ns());
  if (deadline - now <= spin) return now;
  if (beforeWait_) {
    beforeWait_();
    now = RealNow();
  }

  // Absolute wake-up time: the deadline less the spin margin, rounded up to
  // whole nanoseconds.
  const uint64_t wake = deadline - spin;
  const uint64_t wakeSec = wake / kSubPerSecond;
  const uint64_t wakeNs = ((wake % kSubPerSecond) * kSubPerNsDen + kSubPerNsNum - 1) / kSubPerNsNum;
  timespec until{};
  until.tv_sec = static_cast<time_t>(startSec_ + static_cast<int64_t>(wakeSec));
  int64_t ns = startNsec_ + static_cast<int64_t>(wakeNs);
  while (ns >= kNsPerSecond) {
    ns -= kNsPerSecond;
    ++until.tv_sec;
  }
  until.tv_nsec = static_cast<long>(ns);

  // A hook that took until past the wake-up time leaves no sleep to observe.
  while (now < wake) {
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    now = RealNow();
    if (rc == 0) {
      margin_.Observe(now >= wake ? SpanToNs(now - wake) : -SpanToNs(wake - now));
    } else if (rc == EINTR) {
      CheckPendingSignals();
    } else {
      break;  // cannot sleep: spin the whole wait
    }
  }
  return now;
}

uint64_t MonotonicClock::NowPasses() { return std::max(virtualNow_, RealNow()) / kSubPerPass; }

}  // namespace qz
