// SPDX-License-Identifier: GPL-2.0-or-later
// A loop that keeps going against a flaky pin: every pass runs, a failing
// pass is told with its evidence and records, the next pass starts after the
// same reset and waits as after a passing pass, and each passing pass waits
// exactly what a loop pass prescribes. Without the flag the same box stops
// the loop at its first failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontends/batch_front_end.h"
#include "report/report.h"
#include "report/summary.h"
#include "selftest/engine.h"
#include "selftest/sequence.h"
#include "tests/frontends/screen_fixture.h"

namespace qz {
namespace {

using Lines = std::vector<std::string>;

// Pin 20 is the suspect the tests below look for. Which passes fail is not written down: the tests
// read it back from the records with BadPasses, and the first one needs at least two failing
// passes and one passing one.
constexpr const char* kFlaky = "flaky=20:10:1";
constexpr uint32_t kPasses = 12;

// Where each pass starts in the port trace.
class PassStarts : public SelfTestEvents {
 public:
  explicit PassStarts(const Lines& trace) : trace_(trace) {}
  // The size of the trace at this moment is the index of the next line to be added, so starts[i]
  // is where pass i + 1 begins.
  void PassStarted(uint32_t) override { starts.push_back(trace_.size()); }
  std::vector<size_t> starts;

 private:
  // A reference and not a copy, as the trace grows while the engine runs; it has to outlive this
  // observer.
  const Lines& trace_;
};

// Adds up the waits in a stretch of the trace: "delay long" counts 50, "delay short" nothing and
// "delay N" its number, so one long, one short and "delay 20" make 70. The two words are sorted
// out before std::stoi, which throws on text without a leading number.
int Units(Lines::const_iterator from, Lines::const_iterator to) {
  int units = 0;
  for (auto l = from; l != to; ++l) {
    if (*l == "delay long") {
      units += 50;
    } else if (l->rfind("delay ", 0) == 0 && *l != "delay short") {
      units += std::stoi(l->substr(6));
    }
  }
  return units;
}

// What follows the last tone of a pass: the wait of that tone and the tail
// that leads to the next pass.
Lines AfterLastTone(const Lines& pass) {
  // The search runs backwards, and base() of a reverse iterator points one past the element found,
  // so the copy starts right after the last tone. A pass without a tone is returned whole.
  const auto tone =
      std::find_if(pass.rbegin(), pass.rend(), [](const std::string& l) { return l.rfind("tone ", 0) == 0; });
  return Lines(tone.base(), pass.end());
}

struct KeepGoingRun {
  RunEnd end;
  Lines records;
  Lines trace;
  std::vector<size_t> starts;
  std::string out;
  size_t tones = 0;
};

// Builds a fresh box with the same flaky pin for each call, so that two runs can be compared line
// by line. The mode, pass count and flags go in twice, once for the front end and once for the
// engine, and have to agree.
KeepGoingRun RunLoop(bool keepGoing, bool quiet = false) {
  test::SelfTestScreen t(kFlaky);
  test::MemorySink sink;
  RunReport report(sink, {"1.0.0", "sim"}, t.fx.link, t.fx.wallClock);
  PassStarts starts(t.fx.trace.lines);
  RunSettings settings;
  settings.mode = SelfTestMode::Loop;
  settings.passes = kPasses;
  settings.QuietFailure = quiet;
  settings.keepGoing = keepGoing;
  BatchFrontEnd lines(settings, t.fx.out, t.fx.err, t.fx.clock);
  SelfTestRun run;
  run.mode = SelfTestMode::Loop;
  run.passes = kPasses;
  run.quiet = quiet;
  run.keepGoing = keepGoing;
  run.frontEnd = &lines;
  run.observers = {&starts, &report};
  KeepGoingRun r;
  r.end = t.fx.engine.Run(run);
  r.records = sink.lines;
  r.trace = t.fx.trace.lines;
  r.starts = starts.starts;
  r.out = t.fx.out.text;
  r.tones = t.Tones().size();
  return r;
}

// Gives the failing passes in the order of the records. Step records are passed over, so a pass
// counts once however many of its steps failed.
std::vector<uint32_t> BadPasses(const Lines& records) {
  std::vector<uint32_t> bad;
  for (const std::string& r : records) {
    if (r.find("\"event\":\"pass\"") == std::string::npos || r.find("\"result\":\"bad\"") == std::string::npos)
      continue;
    // The colon tells the key from the value in "event":"pass". The key with its colon is 7
    // characters long, and std::stoul stops at the first character after the digits.
    const size_t at = r.find("\"pass\":") + 7;
    bad.push_back(static_cast<uint32_t>(std::stoul(r.substr(at))));
  }
  return bad;
}

TEST(KeepGoing, EveryPassRunsAndAFailingPassIsToldWithItsEvidence) {
  const KeepGoingRun r = RunLoop(true);
  const std::vector<uint32_t> bad = BadPasses(r.records);
  ASSERT_GE(bad.size(), 2u) << "the seed gives several failing passes";
  ASSERT_LT(bad.size(), kPasses);
  EXPECT_EQ(r.end.outcome, RunOutcome::Fail);
  EXPECT_EQ(r.end.failedPasses, bad.size());
  EXPECT_EQ(r.end.passes + r.end.failedPasses, kPasses) << "every pass ran";
  EXPECT_EQ(r.end.failed.pass, bad.back()) << "the last failure";
  EXPECT_EQ(r.starts.size(), kPasses);
  EXPECT_EQ(std::count_if(r.records.begin(), r.records.end(),
                          [](const std::string& l) { return l.find("\"event\":\"pass\"") != std::string::npos; }),
            static_cast<long>(kPasses));
  for (const std::string& l : r.records) {
    if (l.find("\"event\":\"step\"") != std::string::npos && l.find("\"result\":\"bad\"") != std::string::npos) {
      EXPECT_NE(l.find("\"suspects\":[20]"), std::string::npos) << l;
    }
  }
  EXPECT_NE(r.records.back().find("\"result\":\"fail\",\"passes\":" + std::to_string(kPasses - bad.size())),
            std::string::npos)
      << r.records.back();
  // With 3 failing passes of 12 this would be 9 + 6 = 15 tones.
  EXPECT_EQ(r.tones, kPasses - bad.size() + 2 * bad.size()) << "a pass tone, or the two failure tones";

  // The lines: each failing pass with its evidence, then the tally.
  for (const uint32_t pass : bad) {
    const std::string head = "Pass " + std::to_string(pass) + ": Step ";
    const size_t at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t next = r.out.find('\n', at) + 1;
    EXPECT_EQ(r.out.substr(next, 8), "  pin 20") << r.out;
  }
  // The search starts before the final line feed, to find the one that ends the line above: for
  // "a\nb\n" it starts at index 2, finds index 1 and leaves "b\n".
  const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  const std::string failed = std::to_string(bad.size());
  EXPECT_EQ(last.rfind(
                "FAIL: " + failed + " of " + std::to_string(kPasses) + " passes failed; pin 20 in " + failed + " (", 0),
            0u)
      << last;
  EXPECT_NE(r.out.find("Failures at each pin; the ZIF socket seen from above:"), std::string::npos);
  EXPECT_NE(r.out.find("pin 20: " + failed + " -> | 20 " + failed), std::string::npos) << r.out;
}

TEST(KeepGoing, EachPassKeepsItsPrescribedWaitsAndAFailingPassEndsAsAPassingOne) {
  const KeepGoingRun r = RunLoop(true);
  const std::vector<uint32_t> bad = BadPasses(r.records);
  ASSERT_EQ(r.starts.size(), kPasses);
  Lines passingTail, failingTail;
  for (uint32_t i = 0; i < kPasses; ++i) {
    const auto from = r.trace.begin() + static_cast<long>(r.starts[i]);
    // A pass reaches to the start of the next one. The last reaches to the end of the trace and so
    // takes in the reset that closes the run, which closing subtracts.
    const auto to = i + 1 < kPasses ? r.trace.begin() + static_cast<long>(r.starts[i + 1]) : r.trace.end();
    const bool failing = std::find(bad.begin(), bad.end(), i + 1) != bad.end();
    const int closing = i + 1 == kPasses ? kResetUnits : 0;
    const Lines pass(from, to);
    if (!failing) {
      EXPECT_EQ(Units(from, to) - closing, PrescribedUnits(SelfTestMode::Loop)) << "pass " << i + 1;
      // The last pass is left out, since its tail leads to no further pass. Later passes overwrite
      // the tail of their kind, so the latest of each kind is compared.
      if (closing == 0) passingTail = AfterLastTone(pass);
    } else if (closing == 0) {
      failingTail = AfterLastTone(pass);
    }
  }
  // Two empty tails would compare equal and prove nothing, so both kinds must have been met.
  ASSERT_FALSE(passingTail.empty());
  ASSERT_FALSE(failingTail.empty());
  EXPECT_EQ(failingTail, passingTail) << "after its tones a failing pass has the reset and waits of a passing one";
}

TEST(KeepGoing, WithoutItTheSameBoxStopsTheLoopAtItsFirstFailure) {
  const KeepGoingRun going = RunLoop(true);
  const KeepGoingRun stopping = RunLoop(false);
  const uint32_t first = BadPasses(going.records).front();
  EXPECT_EQ(stopping.end.outcome, RunOutcome::Fail);
  EXPECT_EQ(stopping.end.failed.pass, first);
  EXPECT_EQ(stopping.end.failedPasses, 1u);
  EXPECT_EQ(stopping.end.passes, first - 1);
  EXPECT_EQ(BadPasses(stopping.records), std::vector<uint32_t>{first});
  // Steps count from 1 and the sequence is indexed from 0, hence the step - 1.
  EXPECT_EQ(stopping.out.substr(stopping.out.rfind("FAIL: ")),
            "FAIL: pass " + std::to_string(first) + ", step " + std::to_string(stopping.end.failed.step) + " (" +
                SelfTestSequence[stopping.end.failed.step - 1].name + "), pin " +
                std::to_string(stopping.end.failed.pin) + "; suspect pin 20\n");
  ASSERT_EQ(stopping.starts.size(), first);
  // The index where the first failing pass starts is also the number of trace lines before it, so
  // both slices end just before that pass. The start positions are compared first, as a difference
  // there would make the slices meaningless.
  const auto upTo = static_cast<long>(going.starts[first - 1]);
  ASSERT_EQ(stopping.starts.back(), going.starts[first - 1]);
  EXPECT_EQ(Lines(stopping.trace.begin(), stopping.trace.begin() + upTo),
            Lines(going.trace.begin(), going.trace.begin() + upTo))
      << "the same traffic up to the first failing pass";
}

// The summary reads the report of such a run: every pass, the failing ones
// with their suspects, and the socket counted at the suspect pin.
TEST(KeepGoing, TheSummaryReadsItsReport) {
  const KeepGoingRun r = RunLoop(true);
  const std::vector<uint32_t> bad = BadPasses(r.records);
  std::string text;
  for (const std::string& l : r.records) text += l;
  const ReportRuns runs = ReadReports({{"burn-in.jsonl", text}});
  EXPECT_EQ(runs.lines.notRead, 0u);
  ASSERT_EQ(runs.runs.size(), 1u);
  const Tally& run = runs.runs[0].tally;
  EXPECT_EQ(run.passes, kPasses);
  EXPECT_EQ(run.failures, bad.size());
  EXPECT_EQ(run.suspected[20], bad.size());
  EXPECT_EQ(run.blamed[20], bad.size());
  // Both are empty unless a failure was read, so this comes before they are dereferenced.
  ASSERT_TRUE(run.first && run.last);
  EXPECT_EQ(run.first->pass, bad.front());
  EXPECT_EQ(run.last->pass, bad.back());
  EXPECT_EQ(run.last->suspects, std::vector<int>{20});
  // The last failure may name any register from 0xE0 to 0xE4, so the summary text is matched below
  // just up to "0xE".
  EXPECT_GE(run.last->reg, 0xE0);
  EXPECT_LE(run.last->reg, 0xE4);
  const std::string summary = SummaryText(runs);
  const std::string failed = std::to_string(bad.size());
  EXPECT_NE(summary.find("passes: " + std::to_string(kPasses) + " run, " + std::to_string(kPasses - bad.size()) +
                         " OK, " + failed + " failed"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("; suspect pin 20 (register 0xE"), std::string::npos) << summary;
  EXPECT_NE(summary.find("pin 20: " + failed + " -> | 20 " + failed), std::string::npos) << summary;
}

}  // namespace
}  // namespace qz
