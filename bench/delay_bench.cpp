// SPDX-License-Identifier: GPL-2.0-or-later
// Accuracy and CPU cost of the calibrated waits on the monotonic clock:
// for each wait, the median of actual over nominal wall time and of CPU
// over wall time.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_clock.h"
#include "link/link.h"
#include "platform/host/clock.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/speaker.h"
#include "platform/ports/port_io.h"

namespace {

using qz::bench::Seconds;

class NullPort : public qz::PortIo {
 public:
  void Out(uint16_t, uint8_t) override {}
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override {}
};

// One delay unit: a fiftieth of a tick of 65536/1193182 s.
constexpr double kUnitSeconds = 65536.0 / 1193182.0 / 50.0;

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

}  // namespace

int main() {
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
  return 0;
}
