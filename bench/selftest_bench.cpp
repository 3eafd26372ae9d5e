// SPDX-License-Identifier: GPL-2.0-or-later
// Length of a healthy self-test on the real clock against the simulated box:
// measured wall time over the sum of the waits the self-test prescribes, for
// the screen runner, a single run without the screen and a loop pass.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_screen.h"
#include "bench_clock.h"
#include "frontends/batch_front_end.h"
#include "frontends/screen_runs.h"
#include "link/link.h"
#include "platform/host/append_file.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/speaker.h"
#include "platform/host/wall_clock.h"
#include "platform/ports/trace.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/output_stream.h"
#include "platform/terminal/video.h"
#include "report/report.h"
#include "selftest/engine.h"
#include "selftest/selftest.h"
#include "selftest/sequence.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "ui/ui.h"

namespace {

// One delay unit: a fiftieth of a tick of 65536/1193182 s.
constexpr double kUnitSeconds = 65536.0 / 1193182.0 / 50.0;

// The waits of one healthy run in delay units, as the self-test prescribes
// them (with a key at the prompt and one waiting for the OK box).
struct Prescribed {
  const char* what;
  // Whole delay units of about 1.0985 ms each, so 50 of them last one tick, about 54.9 ms.
  int units;
};
// The rows add up to 7697 units, about 8.46 s. DelayShort polls are left out because their number
// is known only after a run; main adds them as twentieths. A change to the waits of the sequence
// or of the screen runner must be made here too, or the ratio shifts and the run lines report a
// sum that is not the prescribed one.
constexpr Prescribed kPrescribed[] = {
    {"runner: 200 before each of ten captions", 10 * 200},
    {"runner: resets before step 10, after success, at the close", 3 * 50},
    {"runner: 200 before the colour change", 200},
    {"runner: tone after step 10, three tones of the OK box", 4 * 100},
    {"OK box: one cycle of 20 DelayLong", 20 * 50},
    {"step 1 and 10, TTL: 50 + 5, reset", 2 * (55 + 50)},
    {"step 2, CAP: 200 + 4 x 200, reset", 1000 + 50},
    {"step 3, GND: 55 + 14 x 5, reset, 55 + 5 x 30, reset", 125 + 50 + 205 + 50},
    {"step 4, VCP: 50 + 5 x 5 + 27 x 25, reset", 75 + 27 * 25 + 50},
    {"step 5, VHH: 55 + 30 x 25, reset", 55 + 30 * 25 + 50},
    {"step 6, VHHenc: 55 + 7 x 25, reset", 55 + 7 * 25 + 50},
    {"steps 7 and 8, VOP and VOPX: 51, reset", 2 * (51 + 50)},
    {"step 9, OSC: 50 + 20, reset (DelayShort polls counted apart)", 70 + 50},
};

// Sums the waits the program asks for, as the port trace would list them.
class WaitSum : public qz::Trace {
 public:
  // Fractional, since each DelayShort adds a twentieth; the rounding this builds up is why main
  // compares sums with a tolerance.
  double units = 0;
  // Kept beside units so that main can add the same polls to the prescribed side.
  long shorts = 0;
  int tones = 0;
  void Out(uint16_t, uint8_t) override {}
  void In(uint16_t, uint8_t) override {}
  void Delay(int n) override { units += n; }
  // Counts as 50 units, so the 20 calls of the OK box make the 1000 in the table.
  void DelayLong() override { units += 50; }
  void DelayShort() override {
    units += 1.0 / 20;
    ++shorts;
  }
  // Only the number of tones is noted; a tone adds nothing to units here.
  void Tone(uint16_t) override { ++tones; }
};

// Keys are queued before a run starts, so no time spent on a person typing enters the measurement.
class QueuedKeys : public qz::Keyboard {
 public:
  std::deque<qz::KeyStroke> keys;
  bool KeyAvailable() override { return !keys.empty(); }
  qz::KeyStroke WaitKey() override {
    // Nothing could ever refill the queue during a run, and front() on an empty deque is
    // undefined, so the process ends here.
    if (keys.empty()) {
      std::fprintf(stderr, "selftest_bench: the run asked for a key it was not given\n");
      std::exit(1);
    }
    const qz::KeyStroke k = keys.front();
    keys.pop_front();
    return k;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max lifts that to 1, so the lists of ratios
  // have an element when the median is taken.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  std::string error;
  const auto options = qz::sim::ParseOptions("", &error);
  if (!options) {
    std::fprintf(stderr, "selftest_bench: %s\n", error.c_str());
    return 1;
  }
  // One clock serves the box, the link and later the batch front ends, so all of them share one
  // time base.
  qz::MonotonicClock clock;
  qz::sim::SimulatedProgrammer box(*options, clock);
  qz::SilentSpeaker speaker;
  qz::VideoMemory video;
  QueuedKeys keys;
  WaitSum waits;
  qz::Link link(box, clock, speaker);
  qz::Ui ui(video, keys);
  qz::SelfTestEngine engine(link);
  const qz::RunSettings menuSettings;
  const std::vector<qz::SelfTestEvents*> observers;
  const qz::MenuSelfTest menu{engine, ui, menuSettings, observers, qz::SelfTestPages()};

  link.PortBase = 0x278;
  link.ActivatePort();
  link.ResetProgrammer();
  if (link.CalibrateDelays() != 0) {
    std::fprintf(stderr, "selftest_bench: calibration failed (too fast)\n");
    return 1;
  }
  qz::OpenMainScreen(ui);
  std::printf("calibration: u = %u passes per unit (unit %.4f ms)\n", link.Delays.unit1, kUnitSeconds * 1e3);

  int prescribed = 0;
  std::printf("\nprescribed waits of one healthy run:\n");
  for (const Prescribed& p : kPrescribed) {
    std::printf("  %5d  %s\n", p.units, p.what);
    prescribed += p.units;
  }
  std::printf("  %5d  units in all, %.3f s, plus 1/20 unit per DelayShort poll\n\n", prescribed,
              prescribed * kUnitSeconds);

  // Attached after calibration, so the waits of the start-up stay out of the sums.
  link.UseTrace(&waits);
  std::vector<double> ratios;
  for (int r = 0; r < runs; ++r) {
    // Assigning a fresh object zeroes the counts but keeps the address, so the trace pointer held
    // by the link stays valid.
    waits = WaitSum{};
    // Replaces the whole queue, so a key left over from the previous run cannot shift this one.
    keys.keys = {{'\r', 0x1C}, {' ', 0x39}};  // start, and a key waiting for the OK box
    const double start = qz::bench::Seconds();
    qz::RunSelfTest(menu);
    const double measured = qz::bench::Seconds() - start;
    // With 100 polls, for example, this is (7697 + 5) units, about 8.46 s.
    const double expected = (prescribed + waits.shorts / 20.0) * kUnitSeconds;
    // A pass gives one tone after step 10 and three for the OK box. With another count the bench
    // stops, so that a run cut short does not enter the median.
    if (waits.tones != 4) {
      std::fprintf(stderr, "selftest_bench: the self-test did not pass (%d tones)\n", waits.tones);
      return 1;
    }
    ratios.push_back(measured / expected);
    std::printf("run %d: measured %.4f s, prescribed %.4f s (%ld DelayShort), waited %.2f units%s: ratio %.4f\n", r + 1,
                measured, expected, waits.shorts, waits.units,
                std::abs(waits.units - (prescribed + waits.shorts / 20.0)) < 1e-6 ? "" : " (NOT the prescribed sum)",
                measured / expected);
  }
  std::sort(ratios.begin(), ratios.end());
  // With 3 runs this is element 1, the middle one; with 4 it is element 2, the upper of the two
  // middle ones.
  const double median = ratios[ratios.size() / 2];
  std::printf("\nmedian ratio measured / prescribed: %.4f (target 0.99 to 1.01)\n", median);

  // Without the screen: the waits come from the run's own trace and are
  // checked against the prescribed sum of the sequence.
  qz::DiscardingOutputStream discard;
  struct Batch {
    const char* what;
    qz::SelfTestMode mode;
    // Comes from PrescribedUnits, not from the table above, which includes the captions, tones and
    // OK box of the screen.
    int prescribed;  // delay units of the run
    bool report;     // records appended to a file, each synced to the disk
    const char* target;
  };
  // The loop entry adds 50 units for its closing reset.
  const Batch batches[] = {
      {"single run without the screen", qz::SelfTestMode::Single, qz::PrescribedUnits(qz::SelfTestMode::Single), false,
       "target at most 1.01"},
      {"loop pass without the screen (one pass, closing reset)", qz::SelfTestMode::Loop,
       qz::PrescribedUnits(qz::SelfTestMode::Loop) + 50, false, "target at most 1.01"},
      {"single run without the screen, a report file in /tmp (13 records, fsync each)", qz::SelfTestMode::Single,
       qz::PrescribedUnits(qz::SelfTestMode::Single), true, "the cost of the disk's syncs"},
  };
  qz::SystemWallClock wallClock;
  char reportPath[] = "/tmp/selftest_bench_report_XXXXXX";
  // mkstemp writes the final name into reportPath, which therefore has to be a writable array. The
  // descriptor is not needed, as AppendFile opens the file again by its path.
  const int reportFd = mkstemp(reportPath);
  if (reportFd < 0) {
    std::fprintf(stderr, "selftest_bench: no temporary file for the report\n");
    return 1;
  }
  close(reportFd);
  std::unique_ptr<qz::AppendFile> reportFile = qz::AppendFile::Open(reportPath, "report file", &error);
  if (!reportFile) {
    std::fprintf(stderr, "selftest_bench: %s\n", error.c_str());
    return 1;
  }
  qz::RunReport report(*reportFile, {"bench", "sim"}, link, wallClock);
  for (const Batch& b : batches) {
    std::printf("\n%s: %d units prescribed, %.3f s\n", b.what, b.prescribed, b.prescribed * kUnitSeconds);
    std::vector<double> batchRatios;
    for (int r = 0; r < runs; ++r) {
      waits = WaitSum{};
      qz::RunSettings settings;
      settings.mode = b.mode;
      // Limits Loop mode to a single pass; its prescribed units count just one.
      settings.passes = 1;
      qz::BatchFrontEnd lines(settings, discard, discard, clock);
      qz::SelfTestRun run;
      run.mode = b.mode;
      run.passes = settings.passes;
      run.frontEnd = &lines;
      // Only the last batch attaches the report, so the first two run without its disk syncs.
      if (b.report) run.observers.push_back(&report);
      // Read after the front end and run are set up, so the ratio covers engine.Run alone.
      const double start = qz::bench::Seconds();
      const qz::RunEnd end = engine.Run(run);
      const double measured = qz::bench::Seconds() - start;
      if (end.outcome != qz::RunOutcome::Pass) {
        std::fprintf(stderr, "selftest_bench: the run without the screen did not pass\n");
        return 1;
      }
      // The time for syncing records is not part of this, so in the report batch it shows as a
      // ratio above that of the plain single run.
      const double expected = (b.prescribed + waits.shorts / 20.0) * kUnitSeconds;
      batchRatios.push_back(measured / expected);
      std::printf(
          "run %d: measured %.4f s, prescribed %.4f s (%ld DelayShort), waited %.2f units%s: ratio %.4f\n", r + 1,
          measured, expected, waits.shorts, waits.units,
          std::abs(waits.units - (b.prescribed + waits.shorts / 20.0)) < 1e-6 ? "" : " (NOT the prescribed sum)",
          measured / expected);
    }
    std::sort(batchRatios.begin(), batchRatios.end());
    std::printf("median ratio measured / prescribed: %.4f (%s)\n", batchRatios[batchRatios.size() / 2], b.target);
  }
  reportFile.reset();
  unlink(reportPath);
  return 0;
}
