// SPDX-License-Identifier: GPL-2.0-or-later
// A keep-going burn-in against a flaky pin of the simulated box: every pass,
// passing or failing, measured against the waits it asked for, and each
// passing pass's waits checked against what a loop pass prescribes. By
// default 500 passes on a virtual clock (the logic, at once) and 3 on the
// real clock (about 10 s each):
//   burnin_bench [VIRTUAL_PASSES [REAL_PASSES [SIM_OPTIONS]]]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_clock.h"
#include "frontends/batch_front_end.h"
#include "link/link.h"
#include "platform/host/clock.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/speaker.h"
#include "platform/ports/trace.h"
#include "platform/terminal/output_stream.h"
#include "selftest/engine.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace {

// The nominal length of one delay unit in seconds, by which waits summed in units are compared
// with measured time.
constexpr double kUnitSeconds = static_cast<double>(qz::kPassesPerUnit) * qz::kSecondsPerPass;

// Sums the waits the run asks for, as the port trace would list them.
class WaitSum : public qz::Trace {
 public:
  double units = 0;
  // Counted apart from the units because a pass may make any number of short delays: the check in
  // BurnIn allows 1/20 unit for each, so 20 of them add one unit.
  long shorts = 0;
  void Out(uint16_t, uint8_t) override {}
  void In(uint16_t, uint8_t) override {}
  void Delay(int n) override { units += n; }
  void DelayLong() override { units += 50; }
  void DelayShort() override {
    units += 1.0 / 20;
    ++shorts;
  }
  void Tone(uint16_t) override {}
};

// One pass as measured: from its start to the next pass's (or the run's end).
struct PassFigures {
  bool failed = false;
  double units = 0;  // waits asked for, DelayShort included
  long shorts = 0;
  double seconds = 0;  // measured
  double wall = 0;     // the CPU's own time for the pass (wall clock)
};

// Cuts the run into passes. No event marks a pass's end, so the next PassStarted or RunEnded
// closes the open one. The clock and the wait sum are held by reference and must outlive the
// watch.
class PassWatch : public qz::SelfTestEvents {
 public:
  PassWatch(qz::Clock& clock, const WaitSum& waits, bool realClock)
      : clock_(clock), waits_(waits), realClock_(realClock) {}
  std::vector<PassFigures> passes;
  qz::FailureTally tally;

  void PassStarted(uint32_t) override {
    // Must come before the fields below are overwritten, as they still hold the previous pass's
    // start. On the first pass nothing is open and this does nothing.
    Close();
    open_ = true;
    // The sum runs on over the whole run, so a pass's share is a difference: a start at 1000 units
    // and a close at 1250 give 250.
    units_ = waits_.units;
    shorts_ = waits_.shorts;
    start_ = Seconds();
    wall_ = qz::bench::Seconds();
    failed_ = false;
  }
  void StepEnded(const qz::StepEnd& end) override {
    // Sticky until the next PassStarted: one step that is not Ok fails the pass, whatever follows.
    // The tally takes Bad steps alone.
    failed_ = failed_ || end.outcome != qz::StepOutcome::Ok;
    if (end.outcome == qz::StepOutcome::Bad) tally.Add(end);
  }
  // Without this the last pass would go unrecorded, and BurnIn would find one pass fewer than it
  // asked for.
  void RunEnded(const qz::RunEnd&) override { Close(); }

 private:
  // On the virtual clock time is the count of polling passes, so a pass measures what it waited
  // and not what it cost to compute.
  double Seconds() {
    return realClock_ ? qz::bench::Seconds() : static_cast<double>(clock_.NowPasses()) * qz::kSecondsPerPass;
  }
  void Close() {
    if (!open_) return;
    open_ = false;
    passes.push_back(
        {failed_, waits_.units - units_, waits_.shorts - shorts_, Seconds() - start_, qz::bench::Seconds() - wall_});
  }
  qz::Clock& clock_;
  const WaitSum& waits_;
  bool realClock_;
  bool open_ = false;
  bool failed_ = false;
  double units_ = 0;
  long shorts_ = 0;
  double start_ = 0;
  double wall_ = 0;
};

// Sorts its own copy. An even count gives the upper of the middle two (1, 2, 3, 4 gives 3); an
// empty list, as when no pass failed, gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `count` keep-going passes against the box on `clock`; false when the
// run went wrong.
bool BurnIn(const char* what, qz::Clock& clock, bool realClock, uint32_t count, const qz::sim::Options& options) {
  qz::sim::SimulatedProgrammer box(options, clock);
  qz::SilentSpeaker speaker;
  WaitSum waits;
  qz::Link link(box, clock, speaker);
  qz::SelfTestEngine engine(link);
  link.PortBase = options.at;
  link.ActivatePort();
  link.ResetProgrammer();
  if (link.CalibrateDelays() != 0) {
    std::fprintf(stderr, "burnin_bench: calibration failed (too fast)\n");
    return false;
  }
  // Attached after calibration, whose waits therefore stay out of the sum.
  link.UseTrace(&waits);
  qz::DiscardingOutputStream discard;
  qz::RunSettings settings;
  // Mode, pass count and keep-going are set here for the front end and again below for the engine;
  // the two must agree.
  settings.mode = qz::SelfTestMode::Loop;
  settings.passes = count;
  settings.keepGoing = true;
  qz::BatchFrontEnd lines(settings, discard, discard, clock);
  PassWatch watch(clock, waits, realClock);
  qz::SelfTestRun run;
  run.mode = qz::SelfTestMode::Loop;
  run.passes = count;
  run.keepGoing = true;
  run.quiet = true;
  run.frontEnd = &lines;
  run.observers = {&watch};
  const double start = qz::bench::Seconds();
  const qz::RunEnd end = engine.Run(run);
  const double wall = qz::bench::Seconds() - start;

  const int prescribed = qz::PrescribedUnits(qz::SelfTestMode::Loop);
  std::vector<double> okRatios, badRatios;
  double worst = 0;
  int offPrescription = 0;
  for (size_t i = 0; i < watch.passes.size(); ++i) {
    const PassFigures& p = watch.passes[i];
    // 1 means no time beyond the waits: 10.1 s measured for 10 s of waits gives 1.01, the limit.
    const double ratio = p.seconds / (p.units * kUnitSeconds);
    worst = std::max(worst, ratio);
    (p.failed ? badRatios : okRatios).push_back(ratio);
    // The units already include the short delays, so four of them raise the expected figure by
    // 0.2. The tolerance absorbs rounding, since 1/20 has no exact binary form.
    if (!p.failed && std::abs(p.units - (prescribed + p.shorts / 20.0)) > 1e-6) ++offPrescription;
  }
  const size_t ran = watch.passes.size();
  std::printf("\n%s: %u passes asked, %zu run, %u passed, %u failed, in %.2f s of wall time", what, count, ran,
              end.passes, end.failedPasses, wall);
  if (!realClock) std::printf(" (%.2f ms of CPU a pass)", wall / static_cast<double>(std::max<size_t>(1, ran)) * 1e3);
  std::printf("\n");
  std::printf(
      "  passing passes: %zu, each prescribed %d units (%.3f s) plus 1/20 unit per DelayShort; %d waited "
      "otherwise\n",
      okRatios.size(), prescribed, prescribed * kUnitSeconds, offPrescription);
  std::printf(
      "  measured / prescribed: passing median %.4f, failing median %.4f, worst pass %.4f (target at most "
      "1.01)\n",
      Median(okRatios), Median(badRatios), worst);
  std::printf("  every pass within 1.01 of its waits: %s%s\n", worst <= 1.01 ? "yes" : "NO",
              realClock ? "" : " (a unit's loop runs one pass fewer than the calibration counted: 0.999 here)");
  std::printf("  calibration: %u passes per unit; result line: %s\n", link.Delays.unit1,
              qz::ResultLine(qz::SelfTestMode::Loop, end, 0, wall, &watch.tally).c_str());
  // Failed passes and the timing ratio are reported but do not decide the result.
  return watch.passes.size() == count && offPrescription == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number reads as 0, which becomes one virtual pass here and no real-clock run
  // below.
  const auto virtualPasses = static_cast<uint32_t>(argc > 1 ? std::max(1, std::atoi(argv[1])) : 500);
  const auto realPasses = static_cast<uint32_t>(argc > 2 ? std::max(0, std::atoi(argv[2])) : 3);
  const std::string simOptions = argc > 3 ? argv[3] : "flaky=20:2:7";
  std::string error;
  const auto options = qz::sim::ParseOptions(simOptions, &error);
  if (!options) {
    std::fprintf(stderr, "burnin_bench: %s\n", error.c_str());
    return 2;
  }
  std::printf("keep-going burn-in against sim:%s; a pass is measured from its start to the next pass's\n",
              simOptions.c_str());
  qz::bench::NoWaitClock virtualClock;
  bool ok = BurnIn("virtual clock", virtualClock, false, virtualPasses, *options);
  if (realPasses > 0) {
    qz::MonotonicClock realClock;
    // BurnIn stands before the && so that the real run takes place even after the virtual one went
    // wrong.
    ok = BurnIn("real clock", realClock, true, realPasses, *options) && ok;
  }
  return ok ? 0 : 1;
}
