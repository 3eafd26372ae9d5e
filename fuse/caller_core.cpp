// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuse/caller_core.h"

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace qz {

CoreCalls::~CoreCalls() {
  if (statFd_ >= 0) ::close(statFd_);
}

std::vector<int> CoreCalls::AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

std::string CoreCalls::ThreadStat(pid_t tid) {
  // The file of the last caller stays open: a read of it costs half an open.
  if (tid != statTid_) {
    if (statFd_ >= 0) ::close(statFd_);
    statFd_ = ::open(("/proc/" + std::to_string(tid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    statTid_ = statFd_ >= 0 ? tid : 0;
  }
  if (statFd_ < 0) return {};
  char buf[1024];
  const ssize_t n = ::pread(statFd_, buf, sizeof buf, 0);
  if (n <= 0) {
    ::close(statFd_);
    statFd_ = -1;
    statTid_ = 0;
    return {};
  }
  return {buf, static_cast<size_t>(n)};
}

bool CoreCalls::RunOn(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

uint64_t CoreCalls::NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

int StatCpu(std::string_view stat) {
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return -1;
  // Field 3 (the state) follows ") ": field 39 is 36 spaces on.
  size_t at = close + 1;
  for (int field = 2; field < 39; ++field) {
    at = stat.find(' ', at);
    if (at == std::string_view::npos) return -1;
    ++at;
  }
  int cpu = -1;
  const char* end = stat.data() + stat.size();
  const auto [ptr, ec] = std::from_chars(stat.data() + at, end, cpu);
  // Fields follow it: a line that ends in it may have been cut.
  if (ec != std::errc() || ptr == end || *ptr != ' ') return -1;
  return cpu;
}

CoreFollower::CoreFollower(CoreCalls& calls) : calls_(calls), allowed_(calls.AllowedCpus()) {
  if (allowed_.size() < 2) allowed_.clear();
}

void CoreFollower::Request(pid_t caller) {
  if (allowed_.empty() || caller <= 0) return;
  const uint64_t now = calls_.NowNs();
  if (caller == caller_ && now - lookedNs_ < kLookEveryNs) return;
  caller_ = caller;
  lookedNs_ = now;
  const int cpu = StatCpu(calls_.ThreadStat(caller));
  if (cpu < 0 || cpu == cpu_ || !std::binary_search(allowed_.begin(), allowed_.end(), cpu)) return;
  if (calls_.RunOn(cpu)) cpu_ = cpu;
}

}  // namespace qz
