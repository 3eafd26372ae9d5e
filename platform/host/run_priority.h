// SPDX-License-Identifier: GPL-2.0-or-later
// The scheduling the program's thread runs at, for waits that end on time on
// a busy machine: SCHED_FIFO at a modest level where the user may have it
// (root, CAP_SYS_NICE, or an RLIMIT_RTPRIO that allows it), else a raised
// nice (as far as RLIMIT_NICE allows), else what it was started with. Every
// wait stays a sleep, so the priority costs the rest of the machine nothing.
// Children never inherit it (SCHED_RESET_ON_FORK).
#pragma once
#include <string>

namespace qz {

// The system calls of the priority, for the calling thread; a test replaces them.
class SchedulingCalls {
 public:
  virtual ~SchedulingCalls() = default;
  // sched_getscheduler: SCHED_OTHER, SCHED_FIFO, ... (-1: unknown).
  virtual int Policy();
  // The static priority of a real-time policy (sched_getparam).
  virtual int Level();
  // sched_setscheduler with SCHED_RESET_ON_FORK: 0, or -1 when refused.
  virtual int SetPolicy(int policy, int level);
  virtual int Nice();
  virtual int SetNice(int nice);  // 0, or -1 when refused
  // The soft limits RLIMIT_RTPRIO and RLIMIT_NICE (RLIM_INFINITY as a large number).
  virtual long RtprioLimit();
  virtual long NiceLimit();
  virtual long TimerSlackNs();
  virtual void SetTimerSlackNs(long ns);
  // The time slice the fair scheduler gives the thread (sched_getattr's
  // sched_runtime; 0 where the kernel does not tell), and one asked for
  // (sched_setattr, heeded from Linux 6.12; 0 asks for the kernel's own):
  // 0, or -1 when refused.
  virtual long SliceNs();
  virtual int SetSliceNs(long ns);
};

class RunPriority {
 public:
  // The SCHED_FIFO level asked for: above the threads of ordinary programs,
  // below the kernel's and the audio or input daemons' own.
  static constexpr int kFifoLevel = 10;
  // The nice asked for when no real-time policy can be had: the most that
  // RLIMIT_NICE allows. A thread that sleeps nearly all the time takes no CPU
  // from others by it, only its wake-ups come sooner.
  static constexpr int kNice = -20;
  // The time slice asked for under the fair scheduler, with or without the
  // nice: the kernel's shortest. A wake-up of a thread with a shorter slice
  // than the running one's preempts it, so that a wait ends on time though
  // every core is busy; a wake-up's work takes tens of microseconds, well
  // within it. Any user may ask for it.
  static constexpr long kSliceNs = 100'000;

  explicit RunPriority(SchedulingCalls& calls) : calls_(calls) {}
  RunPriority(const RunPriority&) = delete;
  RunPriority& operator=(const RunPriority&) = delete;

  // Takes the best of the above that is allowed, silently; the timer slack
  // goes to 1 ns, so that a sleep wakes when asked. A second call while
  // raised does nothing.
  void Raise();
  // Back to the scheduling the program was started with (for the DOS shell,
  // and at the end).
  void Drop();
  // Gives the thread that `thread` stands for (the calling one) what this
  // thread has now: for the program's own threads that the run waits for
  // (the report's and the trace's writers), which are born with the
  // scheduling the program was started with. Nothing before Raise().
  void ApplyTo(SchedulingCalls& thread) const;
  // What the thread has now: "fifo:10", "rr:5", "nice:-20" or "normal".
  std::string Describe() const;
  // The short slice the thread has now, in microseconds; 0 when it has the
  // kernel's own (a real-time policy, or a kernel that does not take one).
  long SliceMicroseconds() const { return now_.sliceNs / 1000; }

 private:
  struct Scheduling {
    int policy = 0;
    int level = 0;
    int nice = 0;
    long sliceNs = 0;  // a slice asked for by RaiseSlice, else 0
  };
  bool RaiseFifo();
  bool RaiseNice();
  void RaiseSlice();

  SchedulingCalls& calls_;
  bool raised_ = false;
  Scheduling started_;  // as the program was started, kept at Raise
  Scheduling now_;      // what Describe() tells
  long startedSlackNs_ = 0;
};

}  // namespace qz
