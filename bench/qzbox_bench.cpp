// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of one port access through qzbox: the ppdev backend's Out and In
// on the served file, each a FUSE ioctl round trip, with qzbox where it runs
// by itself (a raised nice: its request runs on the waiting program's core),
// on the program's core under SCHED_FIFO (chrt and taskset), and kept on
// another core (every request a cross-core wake-up). The program's thread
// runs at qzcheck's scheduling. Needs /dev/fuse and the qzbox binary beside.
//   qzbox_bench [ACCESSES]
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Microseconds per access: alternately a data write and a status read.
double PerAccess(const std::string& file, int accesses) {
  qz::PpdevPort port(qz::RealPpdevSys(), file);
  if (!port.Check(0x278).empty()) return -1;
  for (int i = 0; i < 1000; ++i) port.In(0x279);  // warm up
  const int pairs = accesses / 2;
  const double start = Seconds();
  for (int i = 0; i < pairs; ++i) {
    port.Out(0x278, static_cast<uint8_t>(i));
    port.In(0x279);
  }
  return (Seconds() - start) / (2.0 * pairs) * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int accesses = argc > 1 ? std::atoi(argv[1]) : 40000;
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
  const int core = sched_getcpu() < 0 ? 0 : sched_getcpu();
  cpu_set_t here;
  CPU_ZERO(&here);
  CPU_SET(core, &here);
  sched_setaffinity(0, sizeof here, &here);
  const int nproc = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const std::string same = std::to_string(core), other = std::to_string((core + 1) % (nproc > 1 ? nproc : 1));
  struct Placement {
    const char* name;
    std::vector<std::string> prefix;
  };
  const Placement placements[] = {
      {"qzbox by itself (nice, short slice)", {}},
      {"qzbox on the program's core, SCHED_FIFO", {"chrt", "-f", "10", "taskset", "-c", same}},
      {"qzbox kept on another core", {"taskset", "-c", other}},
  };
  std::printf("one port access through qzbox (ppdev ioctl over FUSE), %d accesses, program at %s on core %d:\n",
              accesses, priority.Describe().c_str(), core);
  for (const Placement& p : placements) {
    Served s = Start(dir, p.prefix);
    const double us = s.file.empty() ? -1 : PerAccess(s.file, accesses);
    Stop(s);
    if (us < 0) {
      std::printf("  %-42s could not be measured\n", p.name);
      continue;
    }
    std::printf("  %-42s %7.2f us an access, %5.2f s of accesses in a healthy self-test\n", p.name, us,
                us * 1e-6 * kSelfTestAccesses);
  }
  rmdir(dir);
  return 0;
}
