// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/monotonic_clock.h"

#include <gtest/gtest.h>
#include <time.h>

namespace qz {
namespace {

uint64_t RealNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Nanoseconds that `passes` polling passes stand for, rounded down.
uint64_t PassesNs(uint64_t passes) {
  return passes * MonotonicClock::kSubPerPass * 1'000'000'000u / MonotonicClock::kSubPerSecond;
}

TEST(MonotonicClock, ATickIsExactlyFiftyThousandPasses) {
  MonotonicClock clock;
  const uint32_t first = clock.PollTick();
  uint32_t tick = first;
  while (tick == first) tick = clock.PollTick();
  // From the first pass of one tick to the first pass of the next.
  for (int edges = 0; edges < 3; ++edges) {
    uint32_t passes = 0;
    uint32_t now = tick;
    while (now == tick) {
      now = clock.PollTick();
      ++passes;
    }
    EXPECT_EQ(passes, kPassesPerTick);
    EXPECT_EQ(now, tick + 1) << "the tick steps by one";
    tick = now;
  }
}

// Passes run at once advance the tick exactly as as many single passes do.
TEST(MonotonicClock, PassesRunAtOnceCountAsSinglePasses) {
  MonotonicClock clock;
  const uint32_t first = clock.PollTick();
  uint32_t tick = first;
  while (tick == first) tick = clock.PollTick();
  // The tick's first pass is made: 49999 more stay in it, the next is the next tick's first.
  clock.RunPasses(kPassesPerTick - 2);
  clock.RunPasses(0);
  clock.RunPasses(1);
  EXPECT_EQ(clock.PollTick(), tick + 1);
  clock.RunPasses(kPassesPerTick - 2);
  EXPECT_EQ(clock.PollTick(), tick + 1) << "one pass short of the tick after";
  EXPECT_EQ(clock.PollTick(), tick + 2);
}

TEST(MonotonicClock, TimeNeverRunsBackwards) {
  MonotonicClock clock;
  uint64_t last = clock.NowPasses();
  uint32_t lastTick = 0;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 300; ++i) {
      const uint32_t tick = clock.PollTick();
      EXPECT_GE(tick, lastTick);
      lastTick = tick;
      const uint64_t now = clock.NowPasses();
      ASSERT_GE(now, last);
      last = now;
    }
    clock.Settle();
    ASSERT_GE(clock.NowPasses(), last);
    last = clock.NowPasses();
  }
}

TEST(MonotonicClock, PassesAreCountedAtOnceAndPaidAtSettle) {
  const uint64_t t0 = RealNs();
  MonotonicClock clock;
  const uint64_t start = clock.NowPasses();
  for (int i = 0; i < 5000; ++i) clock.PollTick();
  EXPECT_GE(clock.NowPasses(), start + 5000) << "the passes count as made";
  clock.Settle();
  EXPECT_GE(RealNs() - t0, PassesNs(5000)) << "Settle returns only once the passes have really elapsed";
  const uint64_t t1 = RealNs();
  clock.RunPasses(20000);
  clock.Settle();
  EXPECT_GE(RealNs() - t1, PassesNs(20000)) << "and so for passes run at once";
  EXPECT_GE(clock.LastLateNs(), 0);
  EXPECT_GE(clock.SpinNs(), WakeMargin::kMinNs);
  EXPECT_LE(clock.SpinNs(), WakeMargin::kMaxNs);
}

TEST(MonotonicClock, CallsTheWaitHookOnlyBeforeARealWait) {
  MonotonicClock clock;
  int calls = 0;
  clock.SetBeforeWait([&calls] { ++calls; });
  clock.Settle();
  EXPECT_EQ(calls, 0) << "nothing to wait for";
  for (int i = 0; i < 100000; ++i) clock.PollTick();
  clock.Settle();
  EXPECT_EQ(calls, 1);
  clock.Settle();
  EXPECT_EQ(calls, 1);
}

// The hook at the end of a wait runs in every Settle, once the sleep is over
// and before the wait ends; a hook that takes longer than the wait makes it late.
TEST(MonotonicClock, RunsTheWaitEndHookBeforeTheWaitIsOver) {
  MonotonicClock clock;
  uint64_t hookNs = 0;
  int calls = 0;
  clock.SetAtWaitEnd([&] {
    ++calls;
    hookNs = RealNs();
  });
  clock.Settle();
  EXPECT_EQ(calls, 1) << "even with nothing to wait for";

  clock.RunPasses(kPassesPerUnit * 20);  // 22 ms
  const uint64_t t0 = RealNs();
  clock.Settle();
  const uint64_t t1 = RealNs();
  EXPECT_EQ(calls, 2);
  EXPECT_LE(hookNs, t1);
  EXPECT_GE(t1 - t0, PassesNs(kPassesPerUnit * 20) - 1'000'000) << "the wait lasts its passes";

  clock.SetAtWaitEnd([] {
    const timespec slow{0, 30'000'000};
    nanosleep(&slow, nullptr);
  });
  clock.RunPasses(kPassesPerUnit);  // 1.1 ms
  clock.Settle();
  EXPECT_GE(clock.LastLateNs(), 20'000'000) << "the wait ended when the hook was done";
}

}  // namespace
}  // namespace qz
