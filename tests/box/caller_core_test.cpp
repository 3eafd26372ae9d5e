// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuse/caller_core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/param_names.h"

namespace qz {
namespace {

// A /proc/PID/stat line of a thread named `comm` that last ran on `cpu`.
std::string StatLine(const std::string& comm, const std::string& cpu) {
  std::string line = "4242 (" + comm + ") S";
  for (int field = 4; field <= 52; ++field) {
    line += ' ';
    line += field == 39 ? cpu : std::to_string(field * 11);
  }
  return line + "\n";
}

struct StatCase {
  std::string name;
  std::string stat;
  int cpu;
};

void PrintTo(const StatCase& c, std::ostream* os) { *os << c.name << " -> " << c.cpu; }

class StatCpuTest : public ::testing::TestWithParam<StatCase> {};

TEST_P(StatCpuTest, ReadsTheProcessorField) { EXPECT_EQ(StatCpu(GetParam().stat), GetParam().cpu); }

INSTANTIATE_TEST_SUITE_P(
    Stats, StatCpuTest,
    ::testing::Values(StatCase{"plain name", StatLine("qzcheck", "7"), 7},
                      StatCase{"name with spaces and parentheses", StatLine("a) (b c) 9", "12"), 12},
                      StatCase{"cpu 0", StatLine("x", "0"), 0},
                      StatCase{"line cut before the field", "4242 (qzcheck) S 1 2 3 4 5 6 7 8 9 10", -1},
                      // a read that ends in the field may have cut its number short
                      StatCase{"line cut after the field",
                               StatLine("x", "13").substr(0, StatLine("x", "13").find(" 13 ") + 3), -1},
                      StatCase{"no name", "4242 qzcheck S 1 2 3", -1},
                      StatCase{"not a number", StatLine("x", "z3"), -1}, StatCase{"empty", "", -1}),
    [](const ::testing::TestParamInfo<StatCase>& info) { return test::ParamName(info.param.name); });

// The real calls on this thread: its stat read twice through the file kept
// open, a CPU it may run on each time.
TEST(CoreCalls, ReadWhereAThreadRuns) {
  CoreCalls calls;
  const std::vector<int> allowed = calls.AllowedCpus();
  ASSERT_FALSE(allowed.empty());
  for (int i = 0; i < 2; ++i) {
    const int cpu = StatCpu(calls.ThreadStat(::gettid()));
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), cpu), allowed.end()) << cpu;
  }
  EXPECT_EQ(calls.ThreadStat(0), "") << "no such thread";
}

// The calls on a table of threads and their CPUs, on a clock the test sets.
class FakeCoreCalls : public CoreCalls {
 public:
  std::vector<int> allowed;
  std::map<pid_t, int> cpuOf;  // absent: the thread has gone
  uint64_t now = 0;
  bool refuse = false;
  int looks = 0;
  std::vector<int> movedTo;

  std::vector<int> AllowedCpus() override { return allowed; }
  std::string ThreadStat(pid_t tid) override {
    ++looks;
    const auto it = cpuOf.find(tid);
    return it == cpuOf.end() ? std::string() : StatLine("qzcheck", std::to_string(it->second));
  }
  bool RunOn(int cpu) override {
    if (refuse) return false;
    movedTo.push_back(cpu);
    return true;
  }
  uint64_t NowNs() override { return now; }
};

// One request: when, from which thread, and where that thread runs by then
// (-1: it has gone).
struct Request {
  uint64_t atNs;
  pid_t caller;
  int callerCpu;
};

struct FollowCase {
  std::string name;
  std::vector<int> allowed;
  std::vector<Request> requests;
  bool refuse;
  std::vector<int> movedTo;  // the CPUs the server was moved to, in order
  int looks;                 // the callers' stat files read
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class CoreFollowerTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(CoreFollowerTest, KeepsTheServerOnItsCallersCpu) {
  const FollowCase& c = GetParam();
  FakeCoreCalls calls;
  calls.allowed = c.allowed;
  calls.refuse = c.refuse;
  CoreFollower follower(calls);
  for (const Request& r : c.requests) {
    calls.now = r.atNs;
    if (r.callerCpu < 0) {
      calls.cpuOf.erase(r.caller);
    } else {
      calls.cpuOf[r.caller] = r.callerCpu;
    }
    follower.Request(r.caller);
  }
  EXPECT_EQ(calls.movedTo, c.movedTo);
  EXPECT_EQ(calls.looks, c.looks);
  EXPECT_EQ(follower.Cpu(), c.movedTo.empty() ? -1 : c.movedTo.back());
}

constexpr uint64_t kEvery = CoreFollower::kLookEveryNs;
const std::vector<int> kFour = {0, 1, 2, 3};

INSTANTIATE_TEST_SUITE_P(
    Requests, CoreFollowerTest,
    ::testing::Values(
        FollowCase{"first request", kFour, {{5, 100, 2}}, false, {2}, 1},
        // a burst is looked at once, however its caller moves within it
        FollowCase{"burst", kFour, {{5, 100, 2}, {6, 100, 3}, {5 + kEvery - 1, 100, 3}}, false, {2}, 1},
        FollowCase{"caller moved", kFour, {{5, 100, 2}, {5 + kEvery, 100, 3}}, false, {2, 3}, 2},
        FollowCase{
            "caller stayed", kFour, {{5, 100, 2}, {5 + kEvery, 100, 2}, {5 + 2 * kEvery, 100, 2}}, false, {2}, 3},
        FollowCase{"another caller", kFour, {{5, 100, 2}, {6, 200, 1}}, false, {2, 1}, 2},
        FollowCase{"placed on one cpu", {3}, {{5, 100, 2}, {5 + kEvery, 100, 1}}, false, {}, 0},
        FollowCase{"cpu outside the allowed", {0, 1}, {{5, 100, 2}, {5 + kEvery, 100, 1}}, false, {1}, 2},
        FollowCase{"caller gone", kFour, {{5, 100, 2}, {5 + kEvery, 100, -1}}, false, {2}, 2},
        FollowCase{"caller unknown", kFour, {{5, 0, 2}}, false, {}, 0},
        FollowCase{"move refused", kFour, {{5, 100, 2}, {5 + kEvery, 100, 2}}, true, {}, 2}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return test::ParamName(info.param.name); });

}  // namespace
}  // namespace qz
