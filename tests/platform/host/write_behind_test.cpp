// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/write_behind.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/param_names.h"

namespace qz {
namespace {

// A sink that holds each write until the test lets it through, fails the
// lines asked for, and notes which signals the writing thread blocks.
class GatedSink : public LineSink {
 public:
  // Set this before the WriteBehind is made: the writing thread reads it in Append, and the test
  // changes it without the lock.
  std::vector<size_t> failing;  // line numbers from 0 that fail
  bool Append(std::string_view line, std::string* error) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Permits are counted, not just signalled, so a Let that comes before the write is not lost.
    // Each write uses up one.
    gate_.wait(lock, [this] { return open_ > 0; });
    --open_;
    sigset_t mask;
    // With a null set the call changes nothing and only reads the mask of the calling thread, here
    // the writer.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    // True only if all four are blocked, while blocksCrashes turns true if either of its two is,
    // so expecting it false rules out both.
    blocksTermination = sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1 &&
                        sigismember(&mask, SIGTSTP) == 1 && sigismember(&mask, SIGCONT) == 1;
    blocksCrashes = sigismember(&mask, SIGSEGV) == 1 || sigismember(&mask, SIGABRT) == 1;
    // The number is taken before the line is stored, so the first line is 0. A line that fails is
    // stored as well, which lets Lines() count the tries.
    const size_t n = lines_.size();
    lines_.emplace_back(line);
    for (const size_t f : failing) {
      if (f == n) {
        *error = "line " + std::to_string(n) + " failed";
        return false;
      }
    }
    return true;
  }
  void Let(int lines) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ += lines;
    }
    gate_.notify_all();
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Both flags start at the value the test rejects, so a sink that was never written to cannot
  // pass.
  bool blocksTermination = false;
  bool blocksCrashes = true;

 private:
  std::mutex mutex_;
  std::condition_variable gate_;
  int open_ = 0;
  std::vector<std::string> lines_;
};

// The gate starts shut, so an Append that wrote on the caller's thread would hang here. Let has to
// come before Join, since the writer is held in the sink until then.
TEST(WriteBehind, HandsALineOverAtOnceAndHasItWrittenByTheJoin) {
  GatedSink sink;
  WriteBehind behind(sink);
  std::string error;
  EXPECT_TRUE(behind.Append("one\n", &error));
  EXPECT_TRUE(sink.Lines().empty()) << "the write waits for the gate, the caller does not";
  sink.Let(1);
  behind.Join();
  EXPECT_EQ(sink.Lines(), (std::vector<std::string>{"one\n"}));
  EXPECT_TRUE(sink.blocksTermination) << "signals go to the program's thread";
  EXPECT_FALSE(sink.blocksCrashes) << "a crash in the writer still takes the crash handler";
}

// The hook (main's: the run's scheduling) runs on the writing thread before its first line.
TEST(WriteBehind, RunsItsStartOnTheWritingThreadFirst) {
  GatedSink sink;
  sink.Let(1);
  std::thread::id startedOn;
  // A count the sink cannot have at the start, so a hook that never ran shows up as 99 and not as
  // 0.
  size_t linesAtStart = 99;
  {
    WriteBehind behind(sink, [&] {
      startedOn = std::this_thread::get_id();
      linesAtStart = sink.Lines().size();
    });
    std::string error;
    EXPECT_TRUE(behind.Append("one\n", &error));
    behind.Join();
  }
  // A default id belongs to no thread, so this shows that the hook ran at all; the next check
  // shows that it did not run on the test's own thread.
  EXPECT_NE(startedOn, std::thread::id());
  EXPECT_NE(startedOn, std::this_thread::get_id());
  EXPECT_EQ(linesAtStart, 0u);
}

TEST(WriteBehind, KeepsTheOrderAndWritesEverythingBeforeItGoes) {
  GatedSink sink;
  // More permits than the 50 lines, so that the gate never holds up the end of the block.
  sink.Let(100);
  std::vector<std::string> expected;
  {
    // There is no Join in this block: the destructor alone has to see the lines through.
    WriteBehind behind(sink);
    std::string error;
    for (int i = 0; i < 50; ++i) {
      expected.push_back("line " + std::to_string(i) + "\n");
      ASSERT_TRUE(behind.Append(expected.back(), &error));
    }
  }
  EXPECT_EQ(sink.Lines(), expected);
}

// The list told is one longer than the number of lines, its last entry being what Finish says.
struct FailureCase {
  std::string name;
  std::vector<size_t> failing;
  size_t lines;
  // For each Append, then Finish: the error it tells ("" for none).
  std::vector<std::string> told;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name << ": " << c.lines << " lines, failing";
  for (const size_t f : c.failing) *os << " " << f;
}

class WriteBehindFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteBehindFailure, IsToldOnceAtTheNextAppendOrTheFinish) {
  const FailureCase& c = GetParam();
  GatedSink sink;
  sink.failing = c.failing;
  sink.Let(100);
  WriteBehind behind(sink);
  std::vector<std::string> told;
  for (size_t i = 0; i < c.lines; ++i) {
    std::string error;
    const bool ok = behind.Append("line\n", &error);
    EXPECT_EQ(ok, error.empty());
    told.push_back(error);
    behind.Join();  // the wait after the line
  }
  std::string error;
  const bool finished = behind.Finish(&error);
  EXPECT_EQ(finished, error.empty());
  told.push_back(error);
  EXPECT_EQ(told, c.told);
  EXPECT_EQ(sink.Lines().size(), c.lines) << "every line was tried";
}

INSTANTIATE_TEST_SUITE_P(Lines, WriteBehindFailure,
                         ::testing::Values(FailureCase{"none", {}, 3, {"", "", "", ""}},
                                           FailureCase{"the first", {0}, 3, {"", "line 0 failed", "", ""}},
                                           FailureCase{"the last", {2}, 3, {"", "", "", "line 2 failed"}},
                                           FailureCase{"two", {0, 1}, 3, {"", "line 0 failed", "", ""}},
                                           FailureCase{"the only", {0}, 1, {"", "line 0 failed"}}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return test::ParamName(info.param.name);
                         });

}  // namespace
}  // namespace qz
