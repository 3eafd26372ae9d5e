// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test without the screen against the simulated box (as with
// QZCHECK_PORT=sim and a report file in the current directory), idle and with
// every core busy, at each priority the program may get (and, to show what
// it gives, without the fair scheduler's short slice): the run's length over
// its prescribed waits, the lateness of a wait (p99, max) and the CPU per
// second of run, beside a plain clock_nanosleep loop sleeping the same waits;
// and those waits alone through the program's clock, for what waiting costs.
// Then the station (qzcheck --station) with 1, 4 and 8 healthy simulated boxes
// at once: each box's run over the same prescribed waits.
//   timing_bench [runs]   (3 runs of each by default)
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_clock.h"
#include "frontends/batch_front_end.h"
#include "link/link.h"
#include "platform/host/append_file.h"
#include "platform/host/clock.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/run_priority.h"
#include "platform/host/speaker.h"
#include "platform/host/wall_clock.h"
#include "platform/host/write_behind.h"
#include "platform/ports/trace.h"
#include "platform/terminal/output_stream.h"
#include "report/report.h"
#include "selftest/engine.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace {

using qz::bench::Seconds;

// One delay unit: a fiftieth of a tick of 65536/1193182 s.
constexpr double kUnitSeconds = 65536.0 / 1193182.0 / 50.0;

using qz::bench::WaitList;

// The program's clock, with the lateness of every wait noted.
class WatchedClock : public qz::Clock {
 public:
  qz::MonotonicClock clock;
  std::vector<double> lateUs;
  uint32_t PollTick() override { return clock.PollTick(); }
  void RunPasses(uint64_t passes) override { clock.RunPasses(passes); }
  void Settle() override {
    clock.Settle();
    lateUs.push_back(static_cast<double>(clock.LastLateNs()) * 1e-3);
  }
  uint64_t NowPasses() override { return clock.NowPasses(); }
};

// The kernel's answers for a user without the rights to a real-time policy
// (and, with `nice` false, without those to a lower nice either).
class Unprivileged : public qz::SchedulingCalls {
 public:
  explicit Unprivileged(bool nice, bool slice = true) : nice_(nice), slice_(slice) {}
  int SetPolicy(int policy, int level) override {
    if (policy == SCHED_FIFO || policy == SCHED_RR) return Refuse();
    return SchedulingCalls::SetPolicy(policy, level);
  }
  int SetNice(int nice) override { return nice < 0 && !nice_ ? Refuse() : SchedulingCalls::SetNice(nice); }
  // Without `slice`: a kernel before 6.12, which keeps its own slice.
  int SetSliceNs(long ns) override { return slice_ ? SchedulingCalls::SetSliceNs(ns) : Refuse(); }
  long RtprioLimit() override { return 0; }
  long NiceLimit() override { return nice_ ? 30 : 0; }

 private:
  static int Refuse() {
    errno = EPERM;
    return -1;
  }
  bool nice_;
  bool slice_;
};

// Busy loops on every core, each in a process of its own at nice 0.
class Load {
 public:
  explicit Load(long cores) {
    for (long i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
    const timespec settle{0, 200'000'000};
    nanosleep(&settle, nullptr);
  }
  ~Load() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::vector<pid_t> pids_;
};

struct Figures {
  std::vector<double> ratios;
  std::vector<double> lateUs;
  double cpu = 0;      // seconds, every thread
  double cpuMain = 0;  // seconds, the run's own thread: its waits and its work, without the report's writer
  double wall = 0;     // seconds
  double Ratio() const {
    std::vector<double> r = ratios;
    std::sort(r.begin(), r.end());
    return r[r.size() / 2];
  }
  double WorstRatio() const { return *std::max_element(ratios.begin(), ratios.end()); }
  double Late(double share) const {
    std::vector<double> l = lateUs;
    std::sort(l.begin(), l.end());
    return l.empty() ? 0 : l[std::min(l.size() - 1, static_cast<size_t>(share * static_cast<double>(l.size())))];
  }
  double CpuMsPerSecond() const { return cpu / wall * 1e3; }
  double MainCpuMsPerSecond() const { return cpuMain / wall * 1e3; }
  void Add(const Figures& more) {
    ratios.insert(ratios.end(), more.ratios.begin(), more.ratios.end());
    lateUs.insert(lateUs.end(), more.lateUs.begin(), more.lateUs.end());
    cpu += more.cpu;
    cpuMain += more.cpuMain;
    wall += more.wall;
  }
};

// What a run needs: the link to the box, its engine, the clock the lines read.
struct Bench {
  qz::Link& link;
  qz::SelfTestEngine& engine;
  qz::Clock& clock;
  qz::OutputStream& discard;
};

// A single run without the screen; its records go to `report` when given.
qz::RunEnd RunOnce(const Bench& b, qz::SelfTestEvents* report) {
  qz::RunSettings settings;
  qz::BatchFrontEnd lines(settings, b.discard, b.discard, b.clock);
  qz::SelfTestRun run;
  run.frontEnd = &lines;
  if (report != nullptr) run.observers.push_back(report);
  return b.engine.Run(run);
}

// The program's single run without the screen, its records appended to the report.
Figures RunProgram(int runs, const Bench& b, WatchedClock& clock, WaitList& waits, qz::RunReport& report) {
  Figures f;
  for (int r = 0; r < runs; ++r) {
    waits.units.clear();
    clock.lateUs.clear();
    const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double m0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    const double w0 = Seconds(CLOCK_MONOTONIC);
    const qz::RunEnd end = RunOnce(b, &report);
    const double wall = Seconds(CLOCK_MONOTONIC) - w0;
    f.cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    f.cpuMain += Seconds(CLOCK_THREAD_CPUTIME_ID) - m0;
    f.wall += wall;
    if (end.outcome != qz::RunOutcome::Pass) {
      std::fprintf(stderr, "timing_bench: a run did not pass (outcome %d)\n", static_cast<int>(end.outcome));
      std::exit(1);
    }
    double units = 0;
    for (const double u : waits.units) units += u;
    f.ratios.push_back(wall / (units * kUnitSeconds));
    f.lateUs.insert(f.lateUs.end(), clock.lateUs.begin(), clock.lateUs.end());
  }
  return f;
}

// The box started up as the program does: port active, reset, calibration, probe.
bool StartUp(qz::Link& link) {
  link.PortBase = 0x278;
  link.ActivatePort();
  link.ResetProgrammer();
  return link.CalibrateDelays() == 0 && link.ProbeProgrammer();
}

// The waits slept one after the other by `wait` (which gives how late each
// ended, in microseconds), `runs` times over.
Figures MeasureWaits(int runs, const std::vector<double>& units, const std::function<double(double)>& wait) {
  Figures f;
  for (int r = 0; r < runs; ++r) {
    const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double w0 = Seconds(CLOCK_MONOTONIC);
    double total = 0;
    for (const double u : units) {
      f.lateUs.push_back(wait(u));
      total += u;
    }
    const double wall = Seconds(CLOCK_MONOTONIC) - w0;
    f.cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    f.cpuMain = f.cpu;
    f.wall += wall;
    f.ratios.push_back(wall / (total * kUnitSeconds));
  }
  return f;
}

// The same waits slept by clock_nanosleep, at the scheduling a program gets by default.
Figures RunPlainSleeps(int runs, const std::vector<double>& units) {
  return MeasureWaits(runs, units, [](double u) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(u * kUnitSeconds * 1e9);
    const long long due = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + ns;
    const timespec until{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long late = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - due;
    return static_cast<double>(std::max(0LL, late)) * 1e-3;
  });
}

// The same waits through the program's clock alone (the passes of each
// counted, then settled), without the box, the lines or the report: what
// waiting costs the program, beside what sleeping costs the plain loop.
Figures RunClockWaits(int runs, const std::vector<double>& units) {
  qz::MonotonicClock clock;
  return MeasureWaits(runs, units, [&clock](double u) {
    clock.RunPasses(static_cast<uint64_t>(std::llround(u * qz::kPassesPerUnit)));
    clock.Settle();
    return static_cast<double>(clock.LastLateNs()) * 1e-3;
  });
}

void Print(const char* load, const char* what, const std::string& priority, const Figures& f, const char* note) {
  std::printf("%-6s %-14s %-15s %8.4f %8.4f %9.1f %10.1f %8.2f %8.2f  %s\n", load, what, priority.c_str(), f.Ratio(),
              f.WorstRatio(), f.Late(0.99), f.Late(1.0), f.MainCpuMsPerSecond(), f.CpuMsPerSecond(), note);
}

}  // namespace

// The station with `boxes` healthy simulated boxes once, in a folder of its
// own: each box's run length (its end record's seconds) over the prescribed
// waits, and how many runs ended VOID. False when the station did not run.
bool RunStation(int boxes, double prescribedSeconds, std::vector<double>& ratios, int& voided) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/timing_bench.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return false;
  {
    // after=N without a fault is a healthy box; it gives each line a port of its own.
    std::ofstream file(dir + "/station.txt");
    for (int i = 1; i <= boxes; ++i) file << "B" << i << " sim:after=" << i << "\n";
  }
  const std::string script =
      "cd '" + dir + "' && exec '" QZCHECK_BINARY "' --station=station.txt --report=r.jsonl </dev/null >/dev/null 2>&1";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  int status = 0;
  const bool ran = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0 &&
                   waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                   (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4);
  std::ifstream report(dir + "/r.jsonl");
  for (std::string line; std::getline(report, line);) {
    if (line.find("\"event\":\"end\"") == std::string::npos) continue;
    voided += line.find("\"result\":\"void\"") != std::string::npos;
    const size_t at = line.find("\"seconds\":");
    if (at != std::string::npos) ratios.push_back(std::atof(line.c_str() + at + 10) / prescribedSeconds);
  }
  report.close();
  for (const char* f : {"/station.txt", "/r.jsonl"}) unlink((dir + f).c_str());
  rmdir(dir.c_str());
  return ran;
}

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));

  std::string error;
  const auto options = qz::sim::ParseOptions("", &error);
  if (!options) {
    std::fprintf(stderr, "timing_bench: %s\n", error.c_str());
    return 1;
  }
  WatchedClock clock;
  qz::sim::SimulatedProgrammer box(*options, clock);
  qz::SilentSpeaker speaker;
  WaitList waits;
  qz::DiscardingOutputStream discard;
  qz::SystemWallClock wallClock;
  qz::Link link(box, clock, speaker, &waits);
  qz::SelfTestEngine engine(link);
  const Bench bench{link, engine, clock, discard};
  if (!StartUp(link)) {
    std::fprintf(stderr, "timing_bench: the simulated box did not start up\n");
    return 1;
  }

  // The report as the program writes it: each line written and synced behind
  // the run, on the disk by the end of the wait after it.
  const std::string reportPath = "timing_bench_report.jsonl";
  std::unique_ptr<qz::AppendFile> reportFile = qz::AppendFile::Open(reportPath, "report file", &error);
  if (!reportFile) {
    std::fprintf(stderr, "timing_bench: %s\n", error.c_str());
    return 1;
  }
  std::optional<qz::WriteBehind> reportLines(std::in_place, *reportFile);
  std::optional<qz::RunReport> report(std::in_place, *reportLines, qz::ReportSource{"bench", "sim", "bench"}, link,
                                      wallClock);
  clock.clock.SetAtWaitEnd([&reportLines] { reportLines->Join(); });

  // A first run gives the waits that the plain loop sleeps.
  RunProgram(1, bench, clock, waits, *report);
  clock.clock.SetAtWaitEnd(nullptr);
  report.reset();
  reportLines.reset();
  const std::vector<double> units = waits.units;
  double prescribed = 0;
  for (const double u : units) prescribed += u;
  std::printf("single run without the screen, simulated box, report %s (fsync each record)\n", reportPath.c_str());
  std::printf("%zu waits, %.0f units prescribed (%.3f s); %d runs of each, %ld cores\n\n", units.size(), prescribed,
              prescribed * kUnitSeconds, runs, cores);

  {
    // The same run with no time passing: the CPU of its own work, beside the waits.
    qz::bench::NoWaitClock fast;
    qz::sim::SimulatedProgrammer quick(*options, fast);
    qz::Link quickLink(quick, fast, speaker);
    qz::SelfTestEngine quickEngine(quickLink);
    const Bench quickBench{quickLink, quickEngine, fast, discard};
    StartUp(quickLink);
    const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int r = 0; r < 5; ++r) RunOnce(quickBench, nullptr);
    const double work = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0) / 5;
    std::printf(
        "the run's own work (port traffic to the simulated box, lines), no waits, no report: %.2f ms a run, "
        "%.2f ms per second of run\n\n",
        work * 1e3, work / (prescribed * kUnitSeconds) * 1e3);
  }

  std::printf("%-6s %-14s %-15s %8s %8s %9s %10s %8s %8s\n", "load", "waits", "scheduling", "ratio", "worst", "p99 us",
              "max us", "cpu ms/s", "+report");
  qz::SchedulingCalls privileged;
  Unprivileged niceOnly(true);
  Unprivileged nothing(false);
  Unprivileged olderKernel(false, false);
  struct Tier {
    const char* what;
    qz::SchedulingCalls* calls;
    bool target;  // held to the targets (the last tier only shows what the slice gives)
  };
  const Tier tiers[] = {{"qzcheck", &privileged, true},
                        {"qzcheck", &niceOnly, true},
                        {"qzcheck", &nothing, true},
                        {"no slice", &olderKernel, false}};

  // The runs of the plain loop and of each priority take turns, so that all
  // of them meet the same spells of the machine's other work. For each
  // priority: the whole run (held to the ratio), and its waits alone through
  // the program's clock (held to the CPU of the plain loop's sleeps; the run's
  // own CPU adds its work, the port traffic to the simulated box with the
  // caches cold after each sleep, and the report's writer adds its write and
  // fsync).
  bool met = true;
  constexpr size_t kTiers = sizeof tiers / sizeof tiers[0];
  for (const bool loaded : {false, true}) {
    const char* load = loaded ? "busy" : "idle";
    std::unique_ptr<Load> busy;
    if (loaded) busy = std::make_unique<Load>(cores);
    Figures plain;
    Figures program[kTiers];
    Figures clockWaits[kTiers];
    std::string had[kTiers];
    for (int r = 0; r < runs; ++r) {
      plain.Add(RunPlainSleeps(1, units));
      for (size_t t = 0; t < kTiers; ++t) {
        qz::RunPriority priority(*tiers[t].calls);
        priority.Raise();
        had[t] = priority.Describe();
        if (priority.SliceMicroseconds() != 0) {
          had[t] += ' ';
          had[t] += std::to_string(priority.SliceMicroseconds());
          had[t] += "us";
        }
        {
          // The report's writer as the program starts it: after the raise, with its scheduling.
          qz::WriteBehind lines(*reportFile, [&priority, &tiers, t] { priority.ApplyTo(*tiers[t].calls); });
          qz::RunReport tierReport(lines, qz::ReportSource{"bench", "sim", had[t]}, link, wallClock);
          clock.clock.SetAtWaitEnd([&lines] { lines.Join(); });
          program[t].Add(RunProgram(1, bench, clock, waits, tierReport));
          clock.clock.SetAtWaitEnd(nullptr);
        }
        clockWaits[t].Add(RunClockWaits(1, units));
        priority.Drop();
      }
    }
    Print(load, "plain sleep", "normal", plain, "");
    for (size_t t = 0; t < kTiers; ++t) {
      const bool realTime = had[t].rfind("fifo:", 0) == 0 || had[t].rfind("rr:", 0) == 0;
      const double ratioTarget = realTime ? 1.002 : 1.01;
      const bool ratioOk = !loaded || program[t].Ratio() <= ratioTarget;
      const bool cpuOk = clockWaits[t].CpuMsPerSecond() <= 1.3 * plain.CpuMsPerSecond();
      if (tiers[t].target) met = met && ratioOk && cpuOk;
      Print(load, (std::string(tiers[t].what) + " run").c_str(), had[t], program[t], ratioOk ? "" : "ratio off target");
      Print(load, (std::string(tiers[t].what) + " waits").c_str(), had[t], clockWaits[t],
            cpuOk ? "" : "cpu off target");
    }
  }
  std::printf(
      "\ntargets: busy, the run's ratio <= 1.002 with a real-time priority and <= 1.01 without; the waits' cpu ms/s "
      "within 1.3 x the plain sleep's: %s\n",
      met ? "met" : "NOT met");
  reportFile.reset();
  unlink(reportPath.c_str());
  link.IdlePort();

  // The station: each box in a process of its own, all at once, idle machine.
  std::printf("\nthe station (qzcheck --station), healthy simulated boxes at once, idle; %d runs of each\n", runs);
  std::printf("%-6s %8s %8s %8s %6s\n", "boxes", "ratio", "worst", "vs 1", "void");
  double alone = 0;
  for (const int boxes : {1, 4, 8}) {
    std::vector<double> ratios;
    int voided = 0;
    for (int r = 0; r < runs; ++r) {
      if (!RunStation(boxes, prescribed * kUnitSeconds, ratios, voided)) {
        std::fprintf(stderr, "timing_bench: the station of %d boxes did not run to its end\n", boxes);
        return 1;
      }
    }
    if (ratios.empty()) return 1;
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    if (boxes == 1) alone = median;
    std::printf("%-6d %8.4f %8.4f %8.4f %6d\n", boxes, median, ratios.back(), median / alone, voided);
  }
  return 0;
}
