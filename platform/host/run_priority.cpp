// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/run_priority.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace qz {

namespace {

// Wraps the kernel's scheduling calls for the calling thread and, on top of them, raises and
// restores that thread's priority. Raise records the starting state, then tries a real-time level
// and falls back to a better nice and a short slice. What was really granted is kept in now_,
// which Drop compares with started_ to undo only what changed, and which ApplyTo copies to another
// thread. Drop and ApplyTo do nothing unless Raise came before.
long SoftLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return 0;
  // No limit becomes LONG_MAX, so callers can compare plain numbers; a failed query above counts
  // as 0, no allowance.
  return limit.rlim_cur == RLIM_INFINITY ? LONG_MAX : static_cast<long>(std::min<rlim_t>(limit.rlim_cur, LONG_MAX));
}

bool RealTime(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

// struct sched_attr of sched_setattr(2), its first version (48 bytes).
struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;
  uint64_t deadline;
  uint64_t period;
};
static_assert(sizeof(SchedAttr) == 48);
constexpr uint64_t kResetOnForkFlag = 0x01;  // SCHED_FLAG_RESET_ON_FORK

bool GetAttr(SchedAttr* attr) {
  *attr = SchedAttr{};
  return syscall(SYS_sched_getattr, 0, attr, sizeof *attr, 0) == 0;
}

}  // namespace

int SchedulingCalls::Policy() {
  const int policy = sched_getscheduler(0);
  // The kernel reports the reset-on-fork bit together with the policy; left in, a thread set by
  // SetPolicy would never compare equal to SCHED_FIFO.
  return policy < 0 ? -1 : policy & ~SCHED_RESET_ON_FORK;
}

int SchedulingCalls::Level() {
  sched_param param{};
  return sched_getparam(0, &param) == 0 ? param.sched_priority : 0;
}

int SchedulingCalls::SetPolicy(int policy, int level) {
  sched_param param{};
  param.sched_priority = level;
  return sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &param);
}

int SchedulingCalls::Nice() {
  // -1 is also a valid nice, so only errno, cleared beforehand, tells it from a failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  return nice == -1 && errno != 0 ? 0 : nice;
}

int SchedulingCalls::SetNice(int nice) { return setpriority(PRIO_PROCESS, 0, nice); }

long SchedulingCalls::RtprioLimit() { return SoftLimit(RLIMIT_RTPRIO); }

long SchedulingCalls::NiceLimit() { return SoftLimit(RLIMIT_NICE); }

long SchedulingCalls::TimerSlackNs() { return prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0); }

void SchedulingCalls::SetTimerSlackNs(long ns) { prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(ns), 0, 0, 0); }

long SchedulingCalls::SliceNs() {
  SchedAttr attr{};
  if (!GetAttr(&attr) || RealTime(static_cast<int>(attr.policy))) return 0;
  return static_cast<long>(std::min<uint64_t>(attr.runtime, LONG_MAX));
}

int SchedulingCalls::SetSliceNs(long ns) {
  // The policy and the nice stay as they are; only the slice changes.
  SchedAttr attr{};
  // Reading first fills in the current policy and nice, which the set call below hands back along
  // with the new slice.
  if (!GetAttr(&attr) || RealTime(static_cast<int>(attr.policy))) return -1;
  attr.size = sizeof attr;
  attr.flags = kResetOnForkFlag;
  attr.runtime = static_cast<uint64_t>(std::max(0L, ns));
  attr.deadline = 0;
  attr.period = 0;
  return static_cast<int>(syscall(SYS_sched_setattr, 0, &attr, 0));
}

bool RunPriority::RaiseFifo() {
  // Root and CAP_SYS_NICE may have any level; RLIMIT_RTPRIO may allow a lower one.
  int level = kFifoLevel;
  if (calls_.SetPolicy(SCHED_FIFO, level) != 0) {
    const long limit = calls_.RtprioLimit();
    // A limit of 10 or more would have allowed the first try, so the refusal has another cause and
    // a retry is pointless. With a limit of 5 the level becomes 5.
    if (limit < 1 || limit >= kFifoLevel) return false;
    level = static_cast<int>(limit);
    if (calls_.SetPolicy(SCHED_FIFO, level) != 0) return false;
  }
  now_ = {SCHED_FIFO, level, started_.nice};
  return true;
}

bool RunPriority::RaiseNice() {
  if (started_.nice <= kNice) return false;
  // Under RLIMIT_NICE = r the nice may go down to 20 - r.
  int nice = kNice;
  if (calls_.SetNice(nice) != 0) {
    const long limit = calls_.NiceLimit();
    // A limit of 30 gives 20 - 30 = -10; an unlimited one is cut to 40 and gives -20. A limit of 0
    // gives 20, which the next line rejects as no improvement.
    nice = static_cast<int>(std::max<long>(kNice, 20 - std::min<long>(limit, 40)));
    if (nice >= started_.nice || calls_.SetNice(nice) != 0) return false;
  }
  // Children start from nice 0 again.
  if (started_.policy == SCHED_OTHER) calls_.SetPolicy(SCHED_OTHER, 0);
  now_.nice = nice;
  return true;
}

void RunPriority::RaiseSlice() {
  // Only a kernel that reports the slice back has taken it.
  if (calls_.SetSliceNs(kSliceNs) == 0 && calls_.SliceNs() == kSliceNs) now_.sliceNs = kSliceNs;
}

void RunPriority::Raise() {
  if (raised_) return;
  raised_ = true;
  started_ = {calls_.Policy(), 0, calls_.Nice()};
  if (RealTime(started_.policy)) started_.level = calls_.Level();
  now_ = started_;
  startedSlackNs_ = calls_.TimerSlackNs();
  if (startedSlackNs_ > 1) calls_.SetTimerSlackNs(1);
  // Started under a real-time policy already (chrt): that is kept.
  if (RealTime(started_.policy)) return;
  // Once FIFO is granted, nice and slice stay untouched. A policy other than SCHED_OTHER, such as
  // SCHED_BATCH, is kept and gets only the nice.
  if (started_.policy == SCHED_OTHER && RaiseFifo()) return;
  RaiseNice();
  if (started_.policy == SCHED_OTHER) RaiseSlice();
}

void RunPriority::Drop() {
  if (!raised_) return;
  raised_ = false;
  // An unknown starting policy (-1) cannot be asked for again, so it is skipped.
  if (now_.policy != started_.policy && started_.policy >= 0) calls_.SetPolicy(started_.policy, started_.level);
  if (now_.sliceNs != 0) calls_.SetSliceNs(0);  // the kernel's own again
  if (now_.nice != started_.nice) calls_.SetNice(started_.nice);
  if (startedSlackNs_ > 1) calls_.SetTimerSlackNs(startedSlackNs_);
  now_ = started_;
}

void RunPriority::ApplyTo(SchedulingCalls& thread) const {
  if (!raised_) return;
  if (startedSlackNs_ > 1) thread.SetTimerSlackNs(1);
  if (RealTime(now_.policy)) {
    thread.SetPolicy(now_.policy, now_.level);
    return;
  }
  // The calls act on whichever thread makes them, so ApplyTo must run on the thread being changed.
  if (thread.Nice() != now_.nice) thread.SetNice(now_.nice);
  if (now_.sliceNs != 0) thread.SetSliceNs(now_.sliceNs);
}

std::string RunPriority::Describe() const {
  if (now_.policy == SCHED_FIFO) return "fifo:" + std::to_string(now_.level);
  if (now_.policy == SCHED_RR) return "rr:" + std::to_string(now_.level);
  if (now_.nice != 0) return "nice:" + std::to_string(now_.nice);
  return "normal";
}

}  // namespace qz
