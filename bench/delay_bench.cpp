// SPDX-License-Identifier: GPL-2.0-or-later
// Accuracy and CPU cost of the calibrated waits on the monotonic clock:
// for each wait, the median of actual over nominal wall time and of CPU
// over wall time. Then what a wait costs part by part, and the CPU of the
// waits of a self-test through the program's clock, a single run and a
// loop, beside a plain clock_nanosleep(TIMER_ABSTIME) chain of the same
// waits, at the program's priority.
//   delay_bench [single-runs [loop-passes]]   (3 and 5 by default)
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench_clock.h"
#include "frontends/batch_front_end.h"
#include "link/link.h"
#include "platform/host/clock.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/run_priority.h"
#include "platform/host/speaker.h"
#include "platform/host/wake_margin.h"
#include "platform/ports/port_io.h"
#include "platform/ports/trace.h"
#include "platform/terminal/output_stream.h"
#include "selftest/engine.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace {

using qz::bench::Seconds;

// Writes and pauses do nothing and a read gives 0xFF at once, so no port device adds time or CPU
// to the waits being measured.
class NullPort : public qz::PortIo {
 public:
  void Out(uint16_t, uint8_t) override {}
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override {}
};

// One delay unit: a fiftieth of a tick of 65536/1193182 s.
constexpr double kUnitSeconds = 65536.0 / 1193182.0 / 50.0;

// Takes a copy, so sorting leaves the caller's samples in order. The vector must not be empty,
// because n = 0 would index n / 2 - 1; the cases in main take at least 15 samples each.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Case {
  const char* name;
  double units;  // nominal length in delay units
  int runs;
  std::function<void()> wait;
};

using qz::bench::WaitList;

// The waits of a healthy single run without the screen, on a clock on which
// no time passes.
std::vector<double> SelfTestWaits() {
  std::string error;
  const auto options = qz::sim::ParseOptions("", &error);
  qz::bench::NoWaitClock clock;
  qz::sim::SimulatedProgrammer box(*options, clock);
  qz::SilentSpeaker speaker;
  qz::DiscardingOutputStream discard;
  WaitList waits;
  qz::Link link(box, clock, speaker, &waits);
  link.PortBase = 0x278;
  link.ActivatePort();
  link.ResetProgrammer();
  link.CalibrateDelays();
  link.ProbeProgrammer();
  waits.units.clear();
  qz::SelfTestEngine engine(link);
  qz::RunSettings settings;
  qz::BatchFrontEnd lines(settings, discard, discard, clock);
  qz::SelfTestRun run;
  run.frontEnd = &lines;
  engine.Run(run);
  return waits.units;
}

// One wait of `units` as a plain chain sleeps it: the deadline from a clock
// read, one absolute sleep, a read for how late it ended.
void PlainSleep(double units) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long due =
      static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + std::llround(units * kUnitSeconds * 1e9);
  const timespec until{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  clock_gettime(CLOCK_MONOTONIC, &now);
}

struct WaitCost {
  double plainCpu = 0;  // seconds
  double waitCpu = 0;   // seconds
  double spin = 0;      // seconds
  double lateUs = 0;    // the mean
  size_t waits = 0;
  double Ratio() const { return waitCpu / plainCpu; }
};

// `passes` of the waits through `clock`, taking turns ten waits at a time
// with the plain chain, so that both meet the same spells of the machine's
// other work.
WaitCost MeasureWaits(qz::MonotonicClock& clock, const std::vector<double>& units, int passes) {
  WaitCost cost;
  constexpr size_t kTurn = 10;
  double late = 0;
  for (int p = 0; p < passes; ++p) {
    for (size_t from = 0; from < units.size(); from += kTurn) {
      const size_t to = std::min(units.size(), from + kTurn);
      const double c0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      for (size_t i = from; i < to; ++i) PlainSleep(units[i]);
      const double c1 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      for (size_t i = from; i < to; ++i) {
        clock.RunPasses(static_cast<uint64_t>(std::llround(units[i] * qz::kPassesPerUnit)));
        clock.Settle();
        cost.spin += static_cast<double>(clock.LastSpinNs()) * 1e-9;
        late += static_cast<double>(clock.LastLateNs()) * 1e-3;
      }
      const double c2 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      cost.plainCpu += c1 - c0;
      cost.waitCpu += c2 - c1;
    }
  }
  cost.waits = units.size() * static_cast<size_t>(passes);
  cost.lateUs = late / static_cast<double>(cost.waits);
  return cost;
}

void PrintCost(const char* what, const WaitCost& c, double target) {
  const double n = static_cast<double>(c.waits);
  std::printf("%-18s %6zu %9.2f %9.2f %9.2f %9.2f %8.1f %8.3f%s\n", what, c.waits, c.plainCpu / n * 1e6,
              c.waitCpu / n * 1e6, c.spin / n * 1e6, (c.waitCpu - c.plainCpu - c.spin) / n * 1e6, c.lateUs, c.Ratio(),
              c.Ratio() <= target ? "" : "  (off target)");
}

// Nanoseconds a call of `f` takes, over `n` calls.
double NsEach(int n, const std::function<void(int)>& f) {
  const double c0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
  for (int i = 0; i < n; ++i) f(i);
  return (Seconds(CLOCK_THREAD_CPUTIME_ID) - c0) / n * 1e9;
}

// What a wait costs, part by part; and the waits of a self-test, a single
// run (a fresh clock, as each run of the program starts) and a loop (one
// clock for every pass), beside the plain chain.
bool MeasureSelfTestWaits(int singleRuns, int loopPasses) {
  qz::SchedulingCalls calls;
  qz::RunPriority priority(calls);
  priority.Raise();
  const std::vector<double> units = SelfTestWaits();
  double prescribed = 0;
  for (const double u : units) prescribed += u;

  timespec ts{};
  volatile long sink = 0;
  const double readNs = NsEach(1'000'000, [&](int) {
    clock_gettime(CLOCK_MONOTONIC, &ts);
    sink = ts.tv_nsec;
  });
  qz::WakeMargin margin;
  uint64_t state = 1;
  const double observeNs = NsEach(1'000'000, [&](int) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    margin.Observe(static_cast<int64_t>((state >> 33) % 60'000));
  });
  std::printf("\nparts of a wait: a clock read %.1f ns, the margin's update after a sleep %.1f ns (margin %.1f us)\n",
              readNs, observeNs, static_cast<double>(margin.Ns()) * 1e-3);

  std::printf(
      "\nthe waits of a single run without the screen (%zu waits, %.3f s), at %s, ten at a time in turn with a plain\n"
      "clock_nanosleep(TIMER_ABSTIME) chain; CPU per wait in microseconds:\n",
      units.size(), prescribed * kUnitSeconds, priority.Describe().c_str());
  std::printf("%-18s %6s %9s %9s %9s %9s %8s %8s\n", "", "waits", "plain", "program", "its spin", "the rest", "late us",
              "ratio");
  constexpr double kSingleTarget = 1.3;
  constexpr double kLoopTarget = 1.15;
  WaitCost single;
  for (int r = 0; r < singleRuns; ++r) {
    qz::MonotonicClock clock;
    const WaitCost one = MeasureWaits(clock, units, 1);
    single.plainCpu += one.plainCpu;
    single.waitCpu += one.waitCpu;
    single.spin += one.spin;
    single.lateUs = (single.lateUs * static_cast<double>(single.waits) + one.lateUs * static_cast<double>(one.waits)) /
                    static_cast<double>(single.waits + one.waits);
    single.waits += one.waits;
    const std::string what = "single run " + std::to_string(r + 1);
    PrintCost(what.c_str(), one, kSingleTarget);
  }
  PrintCost("single runs", single, kSingleTarget);
  qz::MonotonicClock loopClock;
  const WaitCost loop = MeasureWaits(loopClock, units, loopPasses);
  const std::string what = "loop of " + std::to_string(loopPasses);
  PrintCost(what.c_str(), loop, kLoopTarget);
  priority.Drop();
  const bool met = single.Ratio() <= kSingleTarget && loop.Ratio() <= kLoopTarget;
  std::printf("targets: the program's CPU <= %.2f x the plain chain's for single runs, <= %.2f x for a loop: %s\n",
              kSingleTarget, kLoopTarget, met ? "met" : "NOT met");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  const int singleRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int loopPasses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  NullPort port;
  qz::MonotonicClock clock;
  qz::SilentSpeaker speaker;
  qz::Link link(port, clock, speaker);

  const int tooFast = link.CalibrateDelays();
  std::printf("calibration: %s, u = %u passes per unit (unit %.4f ms)\n\n", tooFast != 0 ? "too fast" : "ok",
              link.Delays.unit1, kUnitSeconds * 1e3);

  const Case cases[] = {
      {"DelayUnits(1)", 1, 400, [&link] { link.DelayUnits(1); }},
      {"DelayUnits(5)", 5, 200, [&link] { link.DelayUnits(5); }},
      {"DelayUnits(50)", 50, 40, [&link] { link.DelayUnits(50); }},
      {"DelayUnits(200)", 200, 15, [&link] { link.DelayUnits(200); }},
      {"DelayLong", 50, 40, [&link] { link.DelayLong(); }},
      {"PlayTone(1000)", 100, 20, [&link] { link.PlayTone(1000); }},
  };

  std::printf("%-16s %6s %12s %12s %10s %10s\n", "wait", "runs", "nominal ms", "median ms", "actual/nom", "cpu/wall");
  bool met = tooFast == 0 && link.Delays.unit1 == 1000;
  for (const Case& c : cases) {
    std::vector<double> ratio, cpu, wall;
    for (int i = 0; i < c.runs; ++i) {
      const double w0 = Seconds(CLOCK_MONOTONIC);
      const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
      c.wait();
      const double c1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
      const double w1 = Seconds(CLOCK_MONOTONIC);
      wall.push_back(w1 - w0);
      ratio.push_back((w1 - w0) / (c.units * kUnitSeconds));
      cpu.push_back((c1 - c0) / (w1 - w0));
    }
    const double r = Median(ratio);
    const double load = Median(cpu);
    const bool ok = r >= 0.99 && r <= 1.03 && (c.units < 5 || load <= 0.05);
    met = met && ok;
    std::printf("%-16s %6d %12.3f %12.3f %10.4f %10.4f%s\n", c.name, c.runs, c.units * kUnitSeconds * 1e3,
                Median(wall) * 1e3, r, load, ok ? "" : "  (off target)");
  }
  std::printf("\ntargets: actual/nominal 0.99-1.03 for every wait, cpu/wall <= 0.05 from 5 units: %s\n",
              met ? "met" : "NOT met");
  MeasureSelfTestWaits(singleRuns, loopPasses);
  return 0;
}
