// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the self-test without the screen: step lines, durations,
// result lines, the progress line and the exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "frontends/batch_front_end.h"
#include "selftest/sequence.h"

namespace qz {
namespace {

// Compares each batch text and exit status with a literal. Step builds a StepEnd without evidence
// and Failed adds one recorded register check; these go straight to StepLine, EvidenceLine or a
// FailureTally, or into a RunEnd for ResultLine and BatchExitStatus. The common result lines run
// through one parameter table, while those that name suspects or use a tally have tests of their
// own. Tests share no state, since each builds its own values.
StepEnd Step(uint32_t pass, int step, StepOutcome outcome, StepResult pin = 0) {
  return {pass, step, outcome, pin, {}};
}

// " OK" brings a leading space of its own, hence the two spaces before it, while "BAD" and "VOID"
// follow the caption's last space directly. The pass stays out of the line, as the case from pass
// 4 shows.
TEST(BatchLines, AStepLineIsTheScreensCaptionAndResult) {
  EXPECT_EQ(StepLine(Step(1, 1, StepOutcome::Ok)), "Step 1: TTL I/O test ......  OK");
  EXPECT_EQ(StepLine(Step(1, 3, StepOutcome::Bad, 20)), "Step 3: GND pins test...... BAD P20");
  EXPECT_EQ(StepLine(Step(4, 8, StepOutcome::Bad, 7)), "Step 8: VOPX pins test..... BAD P7");
  EXPECT_EQ(StepLine(Step(1, 10, StepOutcome::Ok)), "Step 10:TTL I/O test ......  OK");
  EXPECT_EQ(StepLine(Step(1, 5, StepOutcome::Void)), "Step 5: VHH pins test...... VOID");
}

// The one place the tests hold the step texts; the screen tests take them
// from the table.
TEST(BatchLines, TheStepTableHoldsTheProgramsCaptions) {
  // Each caption is 28 characters wide, so the results line up in one column; step 10 gives up the
  // space after its colon to keep that width.
  const std::vector<std::string> captions = {
      "Step 1: TTL I/O test ...... ", "Step 2: 0.1u CAP pins test. ", "Step 3: GND pins test...... ",
      "Step 4: VCP pins test...... ", "Step 5: VHH pins test...... ", "Step 6: VHHenc pins test... ",
      "Step 7: VOP pins test...... ", "Step 8: VOPX pins test..... ", "Step 9: OSC pins test...... ",
      "Step 10:TTL I/O test ...... ",
  };
  std::vector<std::string> table;
  for (const SelfTestStep& s : SelfTestSequence) table.push_back(s.caption);
  EXPECT_EQ(table, captions);
}

TEST(BatchLines, EveryStepNameIsTheNameInItsCaption) {
  for (int s = 0; s < kSelfTestSteps; ++s) {
    const std::string caption = SelfTestSequence[s].caption;
    const std::string name = SelfTestSequence[s].name;
    const std::string number = "Step " + std::to_string(s + 1) + ":";
    ASSERT_EQ(caption.substr(0, number.size()), number);
    const std::string rest = caption.substr(number.size());
    const size_t at = rest.find(name);
    ASSERT_NE(at, std::string::npos) << caption;
    // The offset is 1 for steps 1 to 9, which have a space after the colon, and 0 for "Step
    // 10:TTL".
    EXPECT_LE(at, 1u) << "the name follows the step number: " << caption;
    EXPECT_EQ(rest.substr(at + name.size()).find_first_not_of(". "), std::string::npos) << "then dots: " << caption;
  }
}

TEST(BatchLines, DurationsInSecondsMinutesOrHours) {
  // Rounding comes before the choice of unit: 59.94 stays "59.9 s", but 59.96 would read 60.0 and
  // so becomes a minute, as 3599.6 becomes an hour. From an hour up the seconds are dropped, and
  // hours don't turn into days: 90061 is 25 h, 1 min and 1 s.
  const std::pair<double, const char*> cases[] = {
      {0, "0.0 s"},          {22.6, "22.6 s"},     {59.94, "59.9 s"},
      {59.96, "1 min 0 s"},  {605, "10 min 5 s"},  {3599.4, "59 min 59 s"},
      {3599.6, "1 h 0 min"}, {5400, "1 h 30 min"}, {90061, "25 h 1 min"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Duration(seconds), text) << seconds;
}

TEST(BatchLines, ClockTimesInMinutesAndSeconds) {
  // Unlike Duration, the clock cuts fractions off, so 59.99 is still 0:59. Hours appear only once
  // reached (3723 = 3600 + 2 * 60 + 3), and a negative time shows as zero.
  const std::pair<double, const char*> cases[] = {
      {0, "0:00"}, {7.9, "0:07"}, {59.99, "0:59"}, {725, "12:05"}, {3599, "59:59"}, {3723, "1:02:03"}, {-2, "0:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ClockTime(seconds), text) << seconds;
}

struct ResultCase {
  const char* name;
  SelfTestMode mode;
  RunOutcome outcome;
  // Good passes only: "loop_fail" has 6 here and fails in pass 7.
  uint32_t passes;
  StepEnd failed;
  int stepsOk;
  double seconds;
  int signal;
  const char* line;
  // 0 for a pass, 1 for a failure, 4 for a void run, 128 plus the signal number for a stopped one.
  int status;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name << ": \"" << c.line << "\", status " << c.status; }

class ResultLineTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultLineTest, SaysWhatEndedTheRunAndGivesItsExitStatus) {
  const ResultCase& c = GetParam();
  // failedPasses keeps its default and no tally is handed over, so these cases cover the lines
  // without a count of failed passes.
  RunEnd end;
  end.outcome = c.outcome;
  end.passes = c.passes;
  end.failed = c.failed;
  end.signal = c.signal;
  EXPECT_EQ(ResultLine(c.mode, end, c.stepsOk, c.seconds), c.line);
  EXPECT_EQ(BatchExitStatus(end), c.status);
}

constexpr SelfTestMode kSingle = SelfTestMode::Single;
constexpr SelfTestMode kLoop = SelfTestMode::Loop;

// Single runs count steps and leave the pass out; loops count passes, and give the time unless a
// step failed or was void. A count of 1 takes the singular, 0 the plural. The case names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Results, ResultLineTest,
    ::testing::Values(
        ResultCase{"single_pass", kSingle, RunOutcome::Pass, 1, {}, 10, 8.1, 0, "PASS: 10 steps OK", 0},
        ResultCase{"single_fail", kSingle, RunOutcome::Fail, 0, Step(1, 3, StepOutcome::Bad, 20), 2, 1.5, 0,
                   "FAIL: step 3 (GND pins test), pin 20", 1},
        ResultCase{"single_void", kSingle, RunOutcome::Void, 0, Step(1, 4, StepOutcome::Void), 3, 2, 0,
                   "VOID: step 4 (VCP pins test), timing disturbed", 4},
        ResultCase{"single_stopped",
                   kSingle,
                   RunOutcome::Interrupted,
                   0,
                   {},
                   3,
                   2,
                   SIGINT,
                   "STOPPED: 3 steps OK",
                   128 + SIGINT},
        ResultCase{"single_stopped_at_once",
                   kSingle,
                   RunOutcome::Interrupted,
                   0,
                   {},
                   1,
                   0.3,
                   SIGHUP,
                   "STOPPED: 1 step OK",
                   128 + SIGHUP},
        ResultCase{"loop_pass", kLoop, RunOutcome::Pass, 3, {}, 0, 22.6, 0, "PASS: 3 passes OK in 22.6 s", 0},
        ResultCase{"loop_one_pass", kLoop, RunOutcome::Pass, 1, {}, 0, 7.5, 0, "PASS: 1 pass OK in 7.5 s", 0},
        ResultCase{"loop_fail", kLoop, RunOutcome::Fail, 6, Step(7, 3, StepOutcome::Bad, 20), 0, 50, 0,
                   "FAIL: pass 7, step 3 (GND pins test), pin 20", 1},
        ResultCase{"loop_fail_step_ten", kLoop, RunOutcome::Fail, 0, Step(1, 10, StepOutcome::Bad, 1), 0, 9, 0,
                   "FAIL: pass 1, step 10 (TTL I/O test), pin 1", 1},
        ResultCase{"loop_void", kLoop, RunOutcome::Void, 2, Step(3, 6, StepOutcome::Void), 0, 20, 0,
                   "VOID: pass 3, step 6 (VHHenc pins test), timing disturbed", 4},
        ResultCase{"loop_stopped",
                   kLoop,
                   RunOutcome::Interrupted,
                   12,
                   {},
                   0,
                   5400,
                   SIGTERM,
                   "STOPPED: 12 passes OK in 1 h 30 min",
                   128 + SIGTERM},
        ResultCase{"loop_stopped_first",
                   kLoop,
                   RunOutcome::Interrupted,
                   0,
                   {},
                   0,
                   0.9,
                   SIGINT,
                   "STOPPED: 0 passes OK in 0.9 s",
                   128 + SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchLines, TheProgressLineGivesPassStepElapsedAndExpected) {
  const std::string steps = std::to_string(kSelfTestSteps);
  // The second argument is the number of passes asked for: 5 gives "pass 3/5", 0 a bare "pass 12".
  // A single run shows no pass at all. Times are cut to whole seconds, 9.5 to 0:09.
  EXPECT_EQ(ProgressText(kSingle, 0, 1, 4, 3.2, 9.5), "step 4/" + steps + "  elapsed 0:03  expected 0:09");
  EXPECT_EQ(ProgressText(kLoop, 5, 3, kSelfTestSteps, 16, 38),
            "pass 3/5  step " + steps + "/" + steps + "  elapsed 0:16  expected 0:38");
  EXPECT_EQ(ProgressText(kLoop, 0, 12, 1, 3700, 3720),
            "pass 12  step 1/" + steps + "  elapsed 1:01:40  expected 1:02:00");
}

// The pin is both the one charged and the one recorded as driven; the suspects come from the bits
// in which expected and read differ.
StepEnd Failed(uint32_t pass, int step, StepResult pin, uint8_t reg, uint8_t expected, uint8_t read) {
  StepEnd end = Step(pass, step, StepOutcome::Bad, pin);
  end.evidence.Record(StepEvidence::Check::Driven, pin, reg, expected, read);
  return end;
}

TEST(BatchLines, AFailingStepsResultAndEvidenceNameItsSuspects) {
  // 0x00 and 0x08 differ in bit 3, which in register 0xE2 is pin 20. Below, 0x01 and 0x07 differ
  // in bits 1 and 2 of 0xE0, which are pins 2 and 3.
  const StepEnd one = Failed(1, 1, 1, 0xE2, 0x00, 0x08);
  RunEnd end;
  end.outcome = RunOutcome::Fail;
  end.failed = one;
  EXPECT_EQ(ResultLine(kSingle, end, 0, 1), "FAIL: step 1 (TTL I/O test), pin 1; suspect pin 20");
  EXPECT_EQ(EvidenceLine(one), "  pin 20 read high while pin 1 was driven (register 0xE2: expected 0x00, read 0x08)");
  end.failed = Failed(4, 10, 1, 0xE0, 0x01, 0x07);
  EXPECT_EQ(ResultLine(kLoop, end, 0, 30), "FAIL: pass 4, step 10 (TTL I/O test), pin 1; suspect pins 2 and 3");
  EXPECT_EQ(EvidenceLine(Step(1, 3, StepOutcome::Bad, 20)), "") << "a step that recorded nothing";
  EXPECT_EQ(EvidenceLine(Step(1, 3, StepOutcome::Void)), "");
}

TEST(FailureTally, CountsAtTheSuspectsElseTheChargedPinWorstFirst) {
  FailureTally tally;
  EXPECT_TRUE(tally.Empty());
  tally.Add(Failed(3, 3, 1, 0xE2, 0x00, 0x08));  // pin 20
  tally.Add(Failed(9, 1, 1, 0xE2, 0x00, 0x08));  // pin 20 again, another step
  tally.Add(Step(12, 3, StepOutcome::Bad, 5));   // no evidence: the pin charged
  tally.Add(Failed(20, 1, 1, 0xE2, 0x00, 0x08));
  EXPECT_FALSE(tally.Empty());
  EXPECT_EQ(tally.ByPin()[20], 3u);
  EXPECT_EQ(tally.ByPin()[5], 1u);
  EXPECT_EQ(tally.ByPin()[1], 0u) << "the pin driven is not the one that read wrong";
  // Step 1 failed twice at pin 20 but is listed once, and before step 3 although that was added
  // first.
  EXPECT_EQ(tally.Text(), "pin 20 in 3 (steps 1 and 3), pin 5 in 1 (step 3)");
  // 0x7F and 0x0F differ in bits 4 to 6, so one failure adds one to three pins. The text names
  // three pins and folds the other two into a number.
  tally.Add(Failed(21, 2, 40, 0xE4, 0x7F, 0x0F));  // pins 37, 38, 39: one failure each
  EXPECT_EQ(tally.Text(), "pin 20 in 3 (steps 1 and 3), pin 5 in 1 (step 3), pin 37 in 1 (step 2), and 2 more pins");
}

TEST(FailureTally, GivesTheResultLineOfALoopThatKeptGoing) {
  FailureTally tally;
  // 0xF7 and 0xFF differ in bit 3, so here the suspect is the driven pin itself.
  for (uint32_t pass : {7u, 120u, 400u}) tally.Add(Failed(pass, 3, 20, 0xE2, 0xF7, 0xFF));
  RunEnd end;
  end.outcome = RunOutcome::Fail;
  end.passes = 497;
  // Good and failed passes are counted apart; the line adds them up, 497 + 3 = 500.
  end.failedPasses = 3;
  end.failed = Failed(400, 3, 20, 0xE2, 0xF7, 0xFF);
  EXPECT_EQ(ResultLine(kLoop, end, 0, 5000, &tally), "FAIL: 3 of 500 passes failed; pin 20 in 3 (step 3)");
  EXPECT_EQ(BatchExitStatus(end), 1);
  // The same RunEnd goes on with its 3 failed passes, so the total is 40 + 3 = 43. The signal now
  // decides the exit status, although passes failed.
  end.outcome = RunOutcome::Interrupted;
  end.signal = SIGINT;
  end.passes = 40;
  EXPECT_EQ(ResultLine(kLoop, end, 0, 600, &tally),
            "STOPPED: 3 of 43 passes failed in 10 min 0 s; pin 20 in 3 (step 3)");
  EXPECT_EQ(BatchExitStatus(end), 128 + SIGINT);
  // With no failed passes the tally is left out, even though it isn't empty.
  RunEnd clean;
  clean.outcome = RunOutcome::Pass;
  clean.passes = 500;
  EXPECT_EQ(ResultLine(kLoop, clean, 0, 5000, &tally), "PASS: 500 passes OK in 1 h 23 min") << "nothing failed";
}

}  // namespace
}  // namespace qz
