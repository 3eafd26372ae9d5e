// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the serving thread on the CPU of the process whose request it
// answers. The caller is blocked in its request until the answer comes, so
// on its own CPU the request runs at once, where a request woken on another
// CPU costs that CPU's wake-up (some 45 us an access against 8 us).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The system calls the follower makes; a test replaces them.
class CoreCalls {
 public:
  CoreCalls() = default;
  CoreCalls(const CoreCalls&) = delete;
  CoreCalls& operator=(const CoreCalls&) = delete;
  virtual ~CoreCalls();
  // The CPUs the calling thread may run on (sched_getaffinity).
  virtual std::vector<int> AllowedCpus();
  // /proc/PID/stat of a thread, read again (empty when it cannot be read).
  virtual std::string ThreadStat(pid_t tid);
  // Keeps the calling thread on `cpu` alone (sched_setaffinity): whether it could.
  virtual bool RunOn(int cpu);
  virtual uint64_t NowNs();  // CLOCK_MONOTONIC

 private:
  pid_t statTid_ = 0;  // the thread whose stat file statFd_ holds open
  int statFd_ = -1;
};

// The CPU a thread last ran on, from its /proc/PID/stat (field 39,
// "processor"), or -1. The command name (field 2) may hold spaces and
// parentheses, so the fields are counted from its last ")"; a line that
// ends in the field gives -1.
int StatCpu(std::string_view stat);

class CoreFollower {
 public:
  // How often it looks where a caller runs: a caller that sleeps or is moved
  // by the scheduler is followed within this, and a look (some 3 us) costs
  // a fraction of a percent of the time between two.
  static constexpr uint64_t kLookEveryNs = 1'000'000;

  // Follows only within the CPUs the thread was allowed at its start, and not
  // at all when that is one CPU: the user has placed it (taskset).
  explicit CoreFollower(CoreCalls& calls);

  // Called for each request, with the thread id of its caller (0: unknown).
  void Request(pid_t caller);

  int Cpu() const { return cpu_; }  // where it keeps the thread, -1: where the scheduler puts it

 private:
  CoreCalls& calls_;
  std::vector<int> allowed_;
  pid_t caller_ = 0;
  uint64_t lookedNs_ = 0;
  int cpu_ = -1;
};

}  // namespace qz
