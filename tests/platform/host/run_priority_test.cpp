// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/run_priority.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/param_names.h"

namespace qz {
namespace {

// The kernel's rules for one thread: a privileged one (root, CAP_SYS_NICE)
// may have any policy and nice; another a real-time level up to its
// RLIMIT_RTPRIO, and a nice down to 20 - RLIMIT_NICE or any higher one.
class FakeScheduling : public SchedulingCalls {
 public:
  // The defaults describe a thread without rights: both limits are 0, the policy is SCHED_OTHER
  // and the nice is 0. A test changes only the fields it is about.
  bool privileged = false;
  long rtprioLimit = 0;
  long niceLimit = 0;
  int policy = SCHED_OTHER;
  int level = 0;
  int nice = 0;
  long slackNs = 50'000;
  // The fair scheduler's slice: the kernel's own, and whether this kernel
  // takes one asked for (from Linux 6.12) within its bounds.
  static constexpr long kOwnSliceNs = 3'000'000;
  bool takesSlice = true;
  long sliceNs = kOwnSliceNs;
  // Counts the refusals of SetPolicy() and SetNice(), so a test can tell "asked and refused" from
  // "never asked".
  int refused = 0;

  int Policy() override { return policy; }
  int Level() override { return level; }
  int SetPolicy(int p, int l) override {
    const bool realTime = p == SCHED_FIFO || p == SCHED_RR;
    // A level equal to the limit is granted: with rtprioLimit 5, level 10 is refused and 5 passes.
    // A refusal leaves policy and level as they were.
    if (realTime && !privileged && l > rtprioLimit) return Refuse();
    policy = p;
    level = realTime ? l : 0;
    return 0;
  }
  int Nice() override { return nice; }
  int SetNice(int n) override {
    // Only a step down is checked. With niceLimit 30 the floor is 20 - 30 = -10, so -10 is granted
    // and -11 refused.
    if (!privileged && n < nice && n < 20 - niceLimit) return Refuse();
    nice = n;
    return 0;
  }
  long RtprioLimit() override { return rtprioLimit; }
  long NiceLimit() override { return niceLimit; }
  long TimerSlackNs() override { return slackNs; }
  void SetTimerSlackNs(long ns) override { slackNs = ns; }
  // Zero stands for "no slice to tell". The sliceNs field keeps its value meanwhile, which is why
  // the tests also read it directly.
  long SliceNs() override { return RealTime() || !takesSlice ? 0 : sliceNs; }
  int SetSliceNs(long ns) override {
    if (RealTime()) return -1;
    // Zero brings back the kernel's own slice; other values are held between 100 microseconds and
    // 100 milliseconds.
    if (takesSlice) sliceNs = ns == 0 ? kOwnSliceNs : std::clamp(ns, 100'000L, 100'000'000L);
    return 0;  // an older kernel takes the call and ignores the slice
  }

 private:
  bool RealTime() const { return policy == SCHED_FIFO || policy == SCHED_RR; }
  int Refuse() {
    ++refused;
    return -1;
  }
};

// One row: the rights and the state a thread starts with, and what Describe() must say after
// Raise() and after Drop(). The two texts can both differ from "normal", since a thread may start
// with a nice or a real-time level of its own.
struct PriorityCase {
  std::string name;
  bool privileged;
  long rtprioLimit, niceLimit;
  int startPolicy, startLevel, startNice;
  std::string raised;   // Describe() once raised
  std::string dropped;  // Describe() once dropped again
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the namespace of PriorityCase.
void PrintTo(const PriorityCase& c, std::ostream* os) {
  *os << c.name << ": " << (c.privileged ? "privileged" : "unprivileged") << ", RLIMIT_RTPRIO " << c.rtprioLimit
      << ", RLIMIT_NICE " << c.niceLimit << ", started at policy " << c.startPolicy << " level " << c.startLevel
      << " nice " << c.startNice << " -> " << c.raised << ", then " << c.dropped;
}

// A thread with the case's rights, as the program was started.
void StartAs(const PriorityCase& c, FakeScheduling& thread) {
  // The fields are set directly, past the checks of SetPolicy() and SetNice(). A row can so start
  // at SCHED_FIFO 50 with an rtprioLimit of 0, and nothing is counted as refused.
  thread.privileged = c.privileged;
  thread.rtprioLimit = c.rtprioLimit;
  thread.niceLimit = c.niceLimit;
  thread.policy = c.startPolicy;
  thread.level = c.startLevel;
  thread.nice = c.startNice;
}

class RunPriorityTest : public ::testing::TestWithParam<PriorityCase> {
 protected:
  FakeScheduling kernel;
  void SetUp() override { StartAs(GetParam(), kernel); }
};

TEST_P(RunPriorityTest, TakesTheBestAllowedAndGivesItBack) {
  const PriorityCase& c = GetParam();
  RunPriority priority(kernel);
  // This holds for every row, even one started at SCHED_FIFO 50; that row reads "fifo:50" only
  // once Raise() has run.
  EXPECT_EQ(priority.Describe(), "normal") << "nothing taken yet";
  priority.Raise();
  EXPECT_EQ(priority.Describe(), c.raised);
  EXPECT_EQ(kernel.slackNs, 1) << "sleeps wake when asked";
  // A thread left to the fair scheduler's normal policy asks for its shortest slice.
  const bool fair = kernel.policy == SCHED_OTHER;
  // 100 microseconds are the 100'000 ns checked in the next line. Rows that end in SCHED_FIFO,
  // SCHED_RR or SCHED_BATCH must keep the kernel's own slice.
  EXPECT_EQ(priority.SliceMicroseconds(), fair ? 100 : 0);
  EXPECT_EQ(kernel.sliceNs, fair ? 100'000 : FakeScheduling::kOwnSliceNs);
  // If a second raise took the raised state for the starting one, the root row would come back
  // from Drop() at fifo:10 and fail the checks below.
  priority.Raise();
  EXPECT_EQ(priority.Describe(), c.raised) << "a second raise changes nothing";

  // A thread of the program's, born as the program was started, takes the same.
  FakeScheduling thread;
  StartAs(c, thread);
  priority.ApplyTo(thread);
  EXPECT_EQ(thread.policy, kernel.policy);
  EXPECT_EQ(thread.level, kernel.level);
  EXPECT_EQ(thread.nice, kernel.nice);
  EXPECT_EQ(thread.sliceNs, kernel.sliceNs);
  EXPECT_EQ(thread.slackNs, 1);

  priority.Drop();
  EXPECT_EQ(priority.Describe(), c.dropped);
  EXPECT_EQ(kernel.policy, c.startPolicy);
  EXPECT_EQ(kernel.level, c.startLevel);
  EXPECT_EQ(kernel.nice, c.startNice);
  EXPECT_EQ(kernel.slackNs, 50'000);
  EXPECT_EQ(kernel.sliceNs, FakeScheduling::kOwnSliceNs);
  EXPECT_EQ(priority.SliceMicroseconds(), 0);
  priority.Drop();
  EXPECT_EQ(kernel.nice, c.startNice) << "a second drop changes nothing";

  // Taken again after the shell, as before it.
  priority.Raise();
  EXPECT_EQ(priority.Describe(), c.raised);
}

// Real time is preferred to nice, at level 10 or the limit if that is lower. Otherwise the nice
// goes to its floor: a limit of 25 gives 20 - 25 = -5, while 12 gives 8, which is no gain from 0.
// A thread that starts with something better keeps it. Names pass through ParamName because gtest
// takes no spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Users, RunPriorityTest,
    ::testing::Values(PriorityCase{"root", true, 0, 0, SCHED_OTHER, 0, 0, "fifo:10", "normal"},
                      PriorityCase{"rtprio unlimited", false, 99, 0, SCHED_OTHER, 0, 0, "fifo:10", "normal"},
                      PriorityCase{"rtprio 5", false, 5, 0, SCHED_OTHER, 0, 0, "fifo:5", "normal"},
                      PriorityCase{"rtprio 5 and nice", false, 5, 40, SCHED_OTHER, 0, 0, "fifo:5", "normal"},
                      PriorityCase{"nice to minus 20", false, 0, 40, SCHED_OTHER, 0, 0, "nice:-20", "normal"},
                      PriorityCase{"nice to minus 10", false, 0, 30, SCHED_OTHER, 0, 0, "nice:-10", "normal"},
                      PriorityCase{"nice to minus 5", false, 0, 25, SCHED_OTHER, 0, 0, "nice:-5", "normal"},
                      PriorityCase{"nice limit below start", false, 0, 12, SCHED_OTHER, 0, 0, "normal", "normal"},
                      PriorityCase{"no rights", false, 0, 0, SCHED_OTHER, 0, 0, "normal", "normal"},
                      PriorityCase{"started nice 5", false, 0, 0, SCHED_OTHER, 0, 5, "nice:5", "nice:5"},
                      PriorityCase{"started nice 5 may go to 0", false, 0, 20, SCHED_OTHER, 0, 5, "normal", "nice:5"},
                      PriorityCase{"started nice minus 15", false, 0, 35, SCHED_OTHER, 0, -15, "nice:-15", "nice:-15"},
                      PriorityCase{"started nice minus 20", true, 0, 0, SCHED_BATCH, 0, -20, "nice:-20", "nice:-20"},
                      PriorityCase{"started under chrt", false, 0, 0, SCHED_FIFO, 50, 0, "fifo:50", "fifo:50"},
                      PriorityCase{"started round robin", true, 0, 0, SCHED_RR, 3, 0, "rr:3", "rr:3"}),
    [](const ::testing::TestParamInfo<PriorityCase>& info) { return test::ParamName(info.param.name); });

TEST(RunPriority, AThreadWithoutRightsIsRefusedQuietlyAndStaysAsItWas) {
  FakeScheduling kernel;
  RunPriority priority(kernel);
  priority.Raise();
  EXPECT_GT(kernel.refused, 0) << "it did ask";
  EXPECT_EQ(kernel.policy, SCHED_OTHER);
  EXPECT_EQ(kernel.nice, 0);
  EXPECT_EQ(priority.Describe(), "normal");
  EXPECT_EQ(priority.SliceMicroseconds(), 100) << "any user may have the short slice";
}

TEST(RunPriority, GivesAThreadNothingBeforeItIsRaised) {
  FakeScheduling kernel;
  // With full rights, a refusal cannot be the reason that the thread stays unchanged.
  kernel.privileged = true;
  FakeScheduling thread;
  RunPriority priority(kernel);
  priority.ApplyTo(thread);
  EXPECT_EQ(thread.policy, SCHED_OTHER);
  EXPECT_EQ(thread.nice, 0);
  EXPECT_EQ(thread.sliceNs, FakeScheduling::kOwnSliceNs);
  EXPECT_EQ(thread.slackNs, 50'000);
}

TEST(RunPriority, AKernelThatIgnoresTheSliceIsNotSaidToHaveIt) {
  FakeScheduling kernel;
  // SetSliceNs() still returns 0 here, so success alone proves nothing; only SliceNs() shows that
  // the slice was not taken.
  kernel.takesSlice = false;
  kernel.niceLimit = 40;
  RunPriority priority(kernel);
  priority.Raise();
  EXPECT_EQ(priority.Describe(), "nice:-20");
  EXPECT_EQ(priority.SliceMicroseconds(), 0);
}

// The real calls, on a thread of the test's own: the slice is taken and
// given back, the nice and the policy stay.
TEST(SchedulingCalls, TakeAShortSliceAndGiveItBack) {
  // Start values that no check below accepts, so a step the thread did not reach fails the test.
  long own = -1, asked = -1, back = -1;
  int policy = -1, nice = 99;
  // Linux keeps these settings per thread, so the changes end with this one. The join comes before
  // the results are read.
  std::thread([&] {
    SchedulingCalls calls;
    own = calls.SliceNs();
    if (own == 0 || calls.SetSliceNs(RunPriority::kSliceNs) != 0) return;
    asked = calls.SliceNs();
    policy = calls.Policy();
    nice = calls.Nice();
    calls.SetSliceNs(0);
    back = calls.SliceNs();
  }).join();
  // The skip stands here and not in the lambda, where it would return from the lambda alone.
  if (own == 0) GTEST_SKIP() << "this kernel does not tell the slice (before Linux 6.12)";
  EXPECT_EQ(asked, RunPriority::kSliceNs);
  EXPECT_EQ(back, own);
  EXPECT_EQ(policy, SCHED_OTHER);
  // A new thread inherits its creator's nice, so the test's own thread gives the value to compare
  // with.
  EXPECT_EQ(nice, SchedulingCalls().Nice());
}

}  // namespace
}  // namespace qz
