// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of one port access through qzbox: the ppdev backend's Out and In
// on the served file, each a FUSE ioctl round trip, with qzbox and the
// program both started plainly (qzbox follows the program's CPU), with qzbox
// under SCHED_FIFO but neither pinned, with the program kept on one core,
// with qzbox on that core under SCHED_FIFO (chrt and taskset), and with qzbox
// kept on another core (every request a cross-core wake-up). The accesses
// come in bursts between waits, as in a self-test; the program's thread runs
// at qzcheck's scheduling. Then qzcheck's self-test through qzbox, both
// started plainly: how many runs pass and how long they take. Needs
// /dev/fuse, and qzbox and qzcheck beside.
//   qzbox_bench [ACCESSES [SELF-TESTS]]
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "fuse/served_file.h"
#include "platform/host/run_priority.h"
#include "platform/ports/ppdev_port.h"

namespace {

using qz::bench::Seconds;

// A healthy self-test's port accesses (its trace's in and out lines).
constexpr double kSelfTestAccesses = 19636;
// Its accesses between two waits, on average (420 waits).
constexpr int kBurst = 48;

struct Served {
  pid_t pid = -1;
  std::string file;
};

// qzbox on `dir`, run through `prefix` (chrt, taskset); its file once served.
Served Start(const std::string& dir, const std::vector<std::string>& prefix) {
  int out[2];
  if (pipe(out) != 0) return {};
  std::vector<std::string> args = prefix;
  args.push_back(QZBOX_BINARY);
  args.push_back(dir);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  Served s;
  if (posix_spawnp(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char c = 0;
  while (s.pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') s.file += c;
  close(out[0]);
  return s;
}

void Stop(Served& s) {
  if (s.pid <= 0) return;
  kill(s.pid, SIGTERM);
  int status = 0;
  waitpid(s.pid, &status, 0);
}

// Microseconds per access: alternately a data write and a status read, in
// bursts of a self-test's accesses between two of its waits, a wait of one
// delay unit after each (the time of the accesses alone is counted).
double PerAccess(const std::string& file, int accesses) {
  qz::PpdevPort port(qz::RealPpdevSys(), file);
  if (!port.Check(0x278).empty()) return -1;
  for (int i = 0; i < 1000; ++i) port.In(0x279);  // warm up
  const int bursts = std::max(1, accesses / kBurst);
  const timespec unit{0, 1'098'500};
  double busy = 0;
  for (int b = 0; b < bursts; ++b) {
    nanosleep(&unit, nullptr);
    const double start = Seconds();
    for (int i = 0; i < kBurst / 2; ++i) {
      port.Out(0x278, static_cast<uint8_t>(i));
      port.In(0x279);
    }
    busy += Seconds() - start;
  }
  const int made = bursts * (kBurst / 2) * 2;
  return busy / made * 1e6;
}

// qzcheck's self-test on the served file, started plainly (at the bench's
// CPUs, its own scheduling): its last line ("PASS: ...", "VOID: ...") and its
// length in seconds.
std::string SelfTest(const std::string& file, double* seconds) {
  int out[2];
  if (pipe(out) != 0) return {};
  std::string port = "QZCHECK_PORT=ppdev:" + file;
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "QZCHECK_", 8) != 0) env.push_back(*e);
  }
  env.push_back(port.data());
  env.push_back(nullptr);
  std::string program = QZCHECK_BINARY, selfTest = "--self-test";
  char* argv[] = {program.data(), selfTest.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const double start = Seconds();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; pid > 0 && (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  *seconds = Seconds() - start;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const int accesses = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int selfTests = argc > 2 ? std::atoi(argv[2]) : 3;
  if (const std::string why = qz::FuseDeviceProblem(); !why.empty()) {
    std::printf("qzbox_bench: skipped: %s\n", why.c_str());
    return 0;
  }
  char dirTemplate[] = "/tmp/qzbox-bench-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (dir == nullptr) return 1;
  qz::SchedulingCalls scheduling;
  qz::RunPriority priority(scheduling);
  priority.Raise();
  cpu_set_t anywhere;
  sched_getaffinity(0, sizeof anywhere, &anywhere);
  const int core = sched_getcpu() < 0 ? 0 : sched_getcpu();
  cpu_set_t here;
  CPU_ZERO(&here);
  CPU_SET(core, &here);
  const int nproc = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const std::string same = std::to_string(core), other = std::to_string((core + 1) % (nproc > 1 ? nproc : 1));
  struct Placement {
    const char* name;
    bool pinned;  // the program kept on `core`
    std::vector<std::string> prefix;
  };
  const Placement placements[] = {
      {"both started plainly", false, {}},
      {"qzbox SCHED_FIFO, neither pinned", false, {"chrt", "-f", "10"}},
      {"program on one core, qzbox plainly", true, {}},
      {"qzbox on the program's core, SCHED_FIFO", true, {"chrt", "-f", "10", "taskset", "-c", same}},
      {"qzbox kept on another core", true, {"taskset", "-c", other}},
  };
  std::printf(
      "one port access through qzbox (ppdev ioctl over FUSE), %d accesses, program at %s (core %d when on "
      "one core):\n",
      accesses, priority.Describe().c_str(), core);
  for (const Placement& p : placements) {
    // qzbox starts with every CPU allowed, as from a shell; then the program takes its place.
    sched_setaffinity(0, sizeof anywhere, &anywhere);
    Served s = Start(dir, p.prefix);
    if (p.pinned) sched_setaffinity(0, sizeof here, &here);
    const double us = s.file.empty() ? -1 : PerAccess(s.file, accesses);
    Stop(s);
    if (us < 0) {
      std::printf("  %-42s could not be measured\n", p.name);
      continue;
    }
    std::printf("  %-42s %7.2f us an access, %5.2f s of accesses in a healthy self-test\n", p.name, us,
                us * 1e-6 * kSelfTestAccesses);
  }

  // The self-test through qzbox, both started as from a shell.
  sched_setaffinity(0, sizeof anywhere, &anywhere);
  priority.Drop();
  Served s = Start(dir, {});
  int passed = 0;
  double longest = 0;
  for (int r = 0; r < selfTests && !s.file.empty(); ++r) {
    double seconds = 0;
    const std::string last = SelfTest(s.file, &seconds);
    passed += last.rfind("PASS", 0) == 0 ? 1 : 0;
    longest = std::max(longest, seconds);
    std::printf("  self-test %d, both started plainly: %.2f s, %s\n", r + 1, seconds, last.c_str());
  }
  Stop(s);
  std::printf("self-test through qzbox, both started plainly: %d of %d passed (longest %.2f s)\n", passed, selfTests,
              longest);
  rmdir(dir);
  return 0;
}
