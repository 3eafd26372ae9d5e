// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test without the screen against the simulated box: its port
// traffic and waits are the screen runners', it writes the same records,
// and its output with and without a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "frontends/batch_front_end.h"
#include "frontends/screen_runs.h"
#include "platform/host/clock.h"
#include "platform/ports/trace_format.h"
#include "report/report.h"
#include "selftest/engine.h"
#include "selftest/selftest.h"
#include "selftest/sequence.h"
#include "tests/frontends/screen_fixture.h"
#include "tests/selftest/sim_box.h"
#include "tests/support/screen_run_fixture.h"

namespace qz {
namespace {

// The number of steps, as the lines give it.
std::string Steps() { return std::to_string(kSelfTestSteps); }

using test::MemorySink;
using test::SelfTestScreen;
using Lines = std::vector<std::string>;

// A run without the screen, its records in a sink.
struct BatchRun {
  RunEnd end;
  Lines records;
};

// One run id for the runs compared, which would otherwise differ in it alone.
std::string SameRunId() { return "0123456789abcdef"; }

// The batch counterpart of RunOnScreen: the same engine and report, with BatchFrontEnd in place of
// the menu's screens. Mode, passes and quiet go into both the settings and the run, since the
// front end is given the one and the engine the other; they must agree, or the output would
// describe another run. The report writes to a sink local to this call, so its lines are copied
// out before returning.
BatchRun RunBatch(test::ScreenRunFixture& fx, SelfTestMode mode, uint32_t passes, bool quiet) {
  MemorySink sink;
  RunReport report(sink, {"1.0.0", "sim"}, fx.link, fx.wallClock, SameRunId);
  RunSettings settings;
  settings.mode = mode;
  settings.passes = passes;
  settings.QuietFailure = quiet;
  BatchFrontEnd lines(settings, fx.out, fx.err, fx.clock);
  SelfTestRun run;
  run.mode = mode;
  run.quiet = quiet;
  run.passes = passes;
  run.confirmFailures = true;  // as after start-up's probe
  run.frontEnd = &lines;
  run.observers = {&report};
  BatchRun result;
  result.end = fx.engine.Run(run);
  result.records = sink.lines;
  return result;
}

// A screen command run with a report kept, as the menu runs it.
Lines RunOnScreen(void (*command)(const MenuSelfTest&), test::ScreenRunFixture& fx) {
  MemorySink sink;
  RunReport report(sink, {"1.0.0", "sim"}, fx.link, fx.wallClock, SameRunId);
  fx.observers = {&report};
  command(fx.menu);
  // The report ends with this function while the fixture lives on, so the pointer to it must not
  // stay behind.
  fx.observers.clear();
  return sink.lines;
}

// Takes `count` lines out of the trace from the first line equal to `first`,
// checking that they are the lines expected there.
void Cut(Lines& trace, const std::string& first, const Lines& expected) {
  auto at = std::find(trace.begin(), trace.end(), first);
  // An ASSERT in this helper leaves only the helper; the calling test goes on with the trace
  // uncut.
  ASSERT_NE(at, trace.end()) << first;
  ASSERT_GE(static_cast<size_t>(trace.end() - at), expected.size());
  EXPECT_EQ(Lines(at, at + static_cast<long>(expected.size())), expected);
  trace.erase(at, at + static_cast<long>(expected.size()));
}

Lines Repeat(const std::string& line, int n) { return Lines(static_cast<size_t>(n), line); }

// The expected line is built from the divisor of n, not from n itself, and spelled by the trace's
// own formatter.
std::string Tone(int n) { return TraceToneLine(SelfTestScreen::Divisor(n)); }

// The OK box: its three tones, then one cycle of 20 DelayLong ended by the
// key typed before.
Lines OkBox() {
  Lines box = {Tone(4000), "delay 100", Tone(8000), "delay 100", Tone(10000), "delay 100"};
  for (const std::string& l : Repeat("delay long", 20)) box.push_back(l);
  return box;
}

TEST(BatchTraffic, ASingleRunIsTheScreenRunWithoutTheOkBox) {
  Lines screen, screenRecords;
  {
    // A fixture of its own in its own scope: the screen run is over and its box gone before the
    // batch run starts on a fresh one.
    SelfTestScreen t;
    t.fx.keys.PushChar('\r');
    t.fx.keys.PushChar('x');  // waiting for the OK box: it closes after one cycle
    screenRecords = RunOnScreen(RunSelfTest, t.fx);
    screen = t.fx.trace.lines;
  }
  SelfTestScreen t;
  const BatchRun batch = RunBatch(t.fx, SelfTestMode::Single, 0, false);
  EXPECT_EQ(batch.end.outcome, RunOutcome::Pass);
  // The box is the one difference allowed; once its lines are out, the port traffic and waits must
  // match in order.
  Cut(screen, Tone(4000), OkBox());
  EXPECT_EQ(screen, t.fx.trace.lines);
  EXPECT_EQ(t.Tones(), std::vector<uint16_t>{SelfTestScreen::Divisor(1000)}) << "the tone after step 10";
  EXPECT_EQ(screenRecords, batch.records) << "the screen keeps the same records";
  EXPECT_EQ(batch.records.size(), 1u + kSelfTestSteps + 2);
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
  EXPECT_TRUE(t.ScreenIsAsBefore()) << "nothing on the screen";
}

// One fault for the simulated box, given in its options string, such as gnd-dead=20 for a ground
// driver that fails at pin 20.
struct FailureCase {
  const char* name;
  const char* options;
  bool quiet;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case in words instead of
// its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.options << "\"" << (c.quiet ? ", quiet" : "");
}

class BatchFailureTraffic : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BatchFailureTraffic, IsTheScreenRunsWithTheSameRecords) {
  const FailureCase& c = GetParam();
  Lines screen, screenRecords;
  {
    SelfTestScreen t(c.options);
    // The screen run takes quiet from the fixture's settings, the batch run from RunBatch's
    // argument; both must hold the case's value for the traces to match.
    t.fx.settings.QuietFailure = c.quiet;
    t.fx.keys.PushChar('\r');
    t.fx.keys.PushChar('k');  // the key after the failure message
    screenRecords = RunOnScreen(RunSelfTest, t.fx);
    screen = t.fx.trace.lines;
  }
  SelfTestScreen t(c.options);
  const BatchRun batch = RunBatch(t.fx, SelfTestMode::Single, 0, c.quiet);
  EXPECT_EQ(batch.end.outcome, RunOutcome::Fail);
  // Nothing is cut here: a failed run shows no OK box, so the traces must be equal from the first
  // line to the last.
  EXPECT_EQ(screen, t.fx.trace.lines);
  EXPECT_EQ(t.Tones().size(), c.quiet ? 0u : 2u);
  EXPECT_EQ(screenRecords, batch.records);
  EXPECT_TRUE(t.box->get().AllSwitchesOff());
}

INSTANTIATE_TEST_SUITE_P(Faults, BatchFailureTraffic,
                         ::testing::Values(FailureCase{"ttl", "no-drive-high=7", false},
                                           FailureCase{"ttl_quiet", "no-drive-high=7", true},
                                           FailureCase{"gnd", "gnd-dead=20", false},
                                           FailureCase{"osc_quiet", "osc-dead=19", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchTraffic, LoopPassesAreTheScreenLoopsWithoutItsEndWait) {
  Lines screen, screenRecords;
  {
    SelfTestScreen t;
    // A key in the pause after the second pass ends the screen loop there.
    t.watch.When(t.watch.Nth("delay 100", 4), [&] { t.fx.keys.PushChar(' '); });
    screenRecords = RunOnScreen(RunSelfTestLoop, t.fx);
    screen = t.fx.trace.lines;
  }
  SelfTestScreen t;
  // No key stops the batch loop, so it is given the two passes after which the key ends the screen
  // loop.
  const BatchRun batch = RunBatch(t.fx, SelfTestMode::Loop, 2, false);
  EXPECT_EQ(batch.end.outcome, RunOutcome::Pass);
  EXPECT_EQ(batch.end.passes, 2u);
  // The screen loop's extra wait is one cycle of 20 long delays. Cut starts at the first long
  // delay in the trace, so it also checks that no shorter run of them stands earlier.
  Cut(screen, "delay long", Repeat("delay long", 20));
  EXPECT_EQ(screen, t.fx.trace.lines);
  // The same records, but what ended each loop: the key, and the passes asked for.
  ASSERT_FALSE(screenRecords.empty());
  const std::string byKey = R"(,"ended_by":"key"})";
  const size_t at = screenRecords.back().rfind(byKey);
  // replace() below throws on npos, so the test must stop here when the ending is not found.
  ASSERT_NE(at, std::string::npos) << screenRecords.back();
  screenRecords.back().replace(at, byKey.size(), R"(,"ended_by":"passes"})");
  EXPECT_EQ(screenRecords, batch.records);
  // For each of the two passes its steps and a pass record, between one start and one end record.
  EXPECT_EQ(batch.records.size(), 1u + 2 * (kSelfTestSteps + 1) + 1);
}

TEST(BatchTraffic, AFailingLoopPassIsTheScreenLoopsWithoutItsEndWait) {
  // Breaks the box in the middle of a run: the tone of 1000 sounds once a pass has gone well, so
  // the first one marks the end of pass 1 and the fault is first met in pass 2. Both runs get the
  // same trigger, so they fail at the same point, step 7 with pin 12.
  auto failInPassTwo = [](SelfTestScreen& t) {
    t.watch.When(t.watch.Nth(Tone(1000), 1), [&t] { t.box->Swap("vop-dead=12"); });
  };
  Lines screen, screenRecords;
  {
    SelfTestScreen t;
    failInPassTwo(t);
    // The failure stays up until a key: one after 200 cycles.
    t.watch.When(t.watch.Nth("delay long", 200 * 20), [&t] { t.fx.keys.PushChar('k'); });
    screenRecords = RunOnScreen(RunSelfTestLoop, t.fx);
    screen = t.fx.trace.lines;
  }
  SelfTestScreen t;
  failInPassTwo(t);
  const BatchRun batch = RunBatch(t.fx, SelfTestMode::Loop, 0, false);
  ASSERT_EQ(batch.end.outcome, RunOutcome::Fail);
  EXPECT_EQ(batch.end.failed.pass, 2u);
  EXPECT_EQ(batch.end.failed.step, 7);
  EXPECT_EQ(batch.end.failed.pin, 12);
  Cut(screen, "delay long", Repeat("delay long", 200 * 20));
  EXPECT_EQ(screen, t.fx.trace.lines);
  EXPECT_EQ(screenRecords, batch.records);
}

// A terminating signal during a menu run: the program's handler resets the
// box, then ends the run in its record before it exits.
TEST(ScreenReport, ARunEndedByASignalEndsInterruptedInItsRecord) {
  SelfTestScreen t;
  // Both conditions are needed. Step 3 is shown in pass 1 too, before the tone, and the count of
  // one tone places the signal in step 3 of pass 2.
  t.watch.When([&] { return t.watch.Count(Tone(1000)) == 1 && t.watch.Shows("Step 3:", 2, 10)(); },
               [&t] {
                 t.fx.engine.EndRunOnSignal(SIGTERM);
                 // Stands for the exit of the process, with 128 + 15 = 143 for SIGTERM. The throw
                 // unwinds out of the menu loop, so the test can look at the records afterwards.
                 throw test::ExitCalled{128 + SIGTERM};
               });
  MemorySink sink;
  RunReport report(sink, {"1.0.0", "sim"}, t.fx.link, t.fx.wallClock);
  t.fx.observers = {&report};
  EXPECT_THROW(RunSelfTestLoop(t.fx.menu), test::ExitCalled);
  EXPECT_FALSE(t.fx.engine.Running()) << "the run is over";
  // Step 3 was cut off before it had a result, so the second pass adds records for steps 1 and 2
  // only and no pass record.
  ASSERT_EQ(sink.lines.size(), 1u + (kSelfTestSteps + 1) + 2 + 1)
      << "start, a whole pass, two steps of the second, the end";
  EXPECT_NE(sink.lines.back().find(R"("result":"interrupted","passes":1,)"), std::string::npos) << sink.lines.back();
  t.fx.engine.EndRunOnSignal(SIGTERM);
  EXPECT_EQ(sink.lines.size(), 1u + (kSelfTestSteps + 1) + 2 + 1) << "between runs nothing is ended";
}

// A menu loop stopped by a key: a pass once a pass has ended, else nothing
// was tested and the record says interrupted.
struct KeyStopCase {
  const char* name;
  int passesBefore;  // the passes ended before the key comes in step 4; -1: a key waiting at the start
  const char* result;
  int passes;
};

void PrintTo(const KeyStopCase& c, std::ostream* os) {
  *os << c.name << ": key after " << c.passesBefore << " passes -> " << c.result << ", " << c.passes << " passes";
}

class ScreenLoopStoppedByAKey : public ::testing::TestWithParam<KeyStopCase> {};

TEST_P(ScreenLoopStoppedByAKey, EndsInterruptedUnlessAPassEnded) {
  const KeyStopCase& c = GetParam();
  SelfTestScreen t;
  if (c.passesBefore < 0) {
    t.fx.keys.PushChar('q');
  } else {
    // The tone count equals the whole passes done, so 0 puts the key in step 4 of the first pass
    // and 1 in step 4 of the second.
    t.watch.When([&] { return t.watch.Count(Tone(1000)) == c.passesBefore && t.watch.Shows("Step 4:", 2, 10)(); },
                 [&] { t.fx.keys.PushChar(' '); });
  }
  const Lines records = RunOnScreen(RunSelfTestLoop, t.fx);
  ASSERT_GE(records.size(), 2u);
  EXPECT_NE(records.front().find(R"("event":"start")"), std::string::npos) << records.front();
  const std::string end = std::string(R"("event":"end",)");
  EXPECT_NE(records.back().find(end), std::string::npos) << records.back();
  const std::string outcome =
      std::string(R"("result":")") + c.result + R"(","passes":)" + std::to_string(c.passes) + ",";
  EXPECT_NE(records.back().find(outcome), std::string::npos) << records.back();
}

INSTANTIATE_TEST_SUITE_P(Keys, ScreenLoopStoppedByAKey,
                         ::testing::Values(KeyStopCase{"KeyWaitingAtTheStart", -1, "interrupted", 0},
                                           KeyStopCase{"KeyInTheFirstPass", 0, "interrupted", 0},
                                           KeyStopCase{"KeyInTheSecondPass", 1, "pass", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sums the waits of trace lines in delay units, DelayShort aside.
int Units(const Lines& trace) {
  int units = 0;
  for (const std::string& l : trace) {
    // A long delay counts as 50 units, so "delay 100" followed by "delay long" gives 150.
    if (l == "delay long") {
      units += 50;
    } else if (l.rfind("delay ", 0) == 0 && l != "delay short") {
      // Skips the six characters of "delay " to reach the number. "delay short" has none and would
      // make stoi throw, which is why the condition above keeps it out.
      units += std::stoi(l.substr(6));
    }
  }
  return units;
}

TEST(PrescribedWaits, EachStepWaitsWhatTheTableSays) {
  for (const SelfTestStep& s : SelfTestSequence) {
    // A new fixture for each step, so no switch or trace line of one step carries over to the
    // next.
    test::ScreenRunFixture fx;
    test::SimBox box(fx, "");
    fx.trace.lines.clear();
    StepEvidence evidence;
    ASSERT_EQ(s.run(fx.link, evidence), 0) << s.name;
    EXPECT_EQ(Units(fx.trace.lines), s.units) << s.name;
  }
}

TEST(PrescribedWaits, ASingleRunAndALoopPassWaitWhatIsPrescribed) {
  {
    SelfTestScreen t;
    RunBatch(t.fx, SelfTestMode::Single, 0, false);
    EXPECT_EQ(Units(t.fx.trace.lines), PrescribedUnits(SelfTestMode::Single));
  }
  SelfTestScreen t;
  RunBatch(t.fx, SelfTestMode::Loop, 3, false);
  // The loop adds the 50 units of its closing reset once, after the last pass, not once for each
  // pass.
  EXPECT_EQ(Units(t.fx.trace.lines), 3 * PrescribedUnits(SelfTestMode::Loop) + 50) << "three passes, closing reset";
}

// What a terminal shows of the bytes written: a carriage return goes back to
// column 0, ESC [ K erases to the end of the line.
Lines TerminalShows(const std::string& bytes) {
  // There is a row from the start, and a newline opens the next at once, so text that ends in a
  // newline leaves an empty last row. "ab\rc" gives "cb", and with ESC [ K after the carriage
  // return it gives "c".
  Lines screen(1);
  size_t col = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Taken anew for each byte, because emplace_back can move the rows and leave an older
    // reference dangling.
    std::string& line = screen.back();
    if (bytes[i] == '\r') {
      col = 0;
    } else if (bytes[i] == '\n') {
      screen.emplace_back();
      col = 0;
    } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
      // col never passes the end of the row, so this only shortens it.
      line.resize(col);
      i += 2;
    } else {
      if (col < line.size()) {
        line[col] = bytes[i];
      } else {
        line.push_back(bytes[i]);
      }
      ++col;
    }
  }
  return screen;
}

struct OutputCase {
  const char* name;
  const char* options;
  SelfTestMode mode;
  uint32_t passes;
  bool quiet;
  Lines head;  // the first lines
  size_t lines;
  // Compared as a prefix, since the final line of a passing loop goes on with a time that the case
  // does not fix.
  std::string last;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.options << "\", mode " << static_cast<int>(c.mode) << ", passes " << c.passes
      << (c.quiet ? ", quiet" : "") << " -> " << c.lines << " lines, the last \"" << c.last << "\"";
}

class BatchOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(BatchOutput, IsPlainLinesWithoutATerminalAndTheSameLinesOnOne) {
  const OutputCase& c = GetParam();
  // The case is run three times: first for the raw bytes, then for its lines, then on a terminal.
  std::string plain;
  {
    SelfTestScreen t(c.options);
    RunBatch(t.fx, c.mode, c.passes, c.quiet);
    plain = t.fx.out.text;
    EXPECT_EQ(plain.find_first_of("\r\x1b"), std::string::npos) << "no carriage return, no escape sequence";
    EXPECT_TRUE(t.fx.err.text.empty());
    for (const std::string& w : t.fx.out.writes) EXPECT_EQ(w.back(), '\n') << "flushed line by line: " << w;
  }
  const Lines lines = [&] {
    SelfTestScreen t(c.options);
    RunBatch(t.fx, c.mode, c.passes, c.quiet);
    return t.fx.out.Lines();
  }();
  ASSERT_EQ(lines.size(), c.lines) << plain;
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(c.head.size())), c.head);
  EXPECT_EQ(lines.back().substr(0, c.last.size()), c.last);

  SelfTestScreen t(c.options);
  t.fx.out.terminal = true;
  const size_t progress = t.watch.ShootWhen(t.watch.Nth("delay 200", 3));
  RunBatch(t.fx, c.mode, c.passes, c.quiet);
  ASSERT_TRUE(t.watch.Shot(progress));
  const std::string& bytes = t.fx.out.text;
  EXPECT_NE(bytes.find('\r'), std::string::npos);
  EXPECT_NE(bytes.find(c.mode == SelfTestMode::Loop ? "pass 1" : "step 1/" + Steps() + "  elapsed 0:00  expected 0:0"),
            std::string::npos)
      << "a progress line";
  // Replays carriage returns and erasures, so a progress text that was not taken away before a
  // longer-lived line was written would leave its tail there and fail the comparison below.
  Lines shown = TerminalShows(bytes);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "") << "the progress line is gone at the end";
  shown.pop_back();
  EXPECT_EQ(shown, lines) << "the terminal shows the lines a file gets";
}

// With gnd-dead=20 the full report has 4 + 23 + 1 + 1 = 29 lines and the quiet one 5: the same
// four lines up to the reading and the same verdict, with the 24 lines between left out. A passing
// single run gives a line for each step and the verdict, a passing loop a line for each pass and
// the verdict. In both faults the expected and read values differ by one bit: 0xF7 and 0xFF by
// 0x08, 0xF9 and 0xFD by 0x04.
INSTANTIATE_TEST_SUITE_P(
    Runs, BatchOutput,
    ::testing::Values(
        OutputCase{"single_pass",
                   "",
                   SelfTestMode::Single,
                   0,
                   false,
                   {"Step 1: TTL I/O test ......  OK", "Step 2: 0.1u CAP pins test.  OK"},
                   kSelfTestSteps + 1,
                   "PASS: " + Steps() + " steps OK"},
        OutputCase{"single_fail",
                   "gnd-dead=20",
                   SelfTestMode::Single,
                   0,
                   false,
                   {"Step 1: TTL I/O test ......  OK", "Step 2: 0.1u CAP pins test.  OK",
                    "Step 3: GND pins test...... BAD P20",
                    "  pin 20 did not follow its ground driver (read high) (register 0xE2: expected 0xF7, read 0xFF)",
                    "Pin 20 failed; suspect pin 20; the ZIF socket seen from above:"},
                   4 + 23 + 1 + 1,
                   "FAIL: step 3 (GND pins test), pin 20; suspect pin 20"},
        OutputCase{"single_fail_quiet",
                   "gnd-dead=20",
                   SelfTestMode::Single,
                   0,
                   true,
                   {"Step 1: TTL I/O test ......  OK", "Step 2: 0.1u CAP pins test.  OK",
                    "Step 3: GND pins test...... BAD P20",
                    "  pin 20 did not follow its ground driver (read high) (register 0xE2: expected 0xF7, read 0xFF)"},
                   5,
                   "FAIL: step 3 (GND pins test), pin 20; suspect pin 20"},
        OutputCase{
            "loop_passes", "", SelfTestMode::Loop, 2, false, {"Pass 1: OK", "Pass 2: OK"}, 3, "PASS: 2 passes OK in "},
        OutputCase{"loop_fail",
                   "osc-dead=19",
                   SelfTestMode::Loop,
                   0,
                   true,
                   {"Pass 1: Step 9: OSC pins test...... BAD P19",
                    "  pin 19 never read low while the oscillators ran (register 0xE2: expected 0xF9, read 0xFD)"},
                   3,
                   "FAIL: pass 1, step 9 (OSC pins test), pin 19; suspect pin 19"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchProgress, IsWrittenOnlyWhenItsTextChanges) {
  SelfTestScreen t;
  t.fx.out.terminal = true;
  RunSettings settings;
  BatchFrontEnd lines(settings, t.fx.out, t.fx.err, t.fx.clock);
  lines.RunStarted(SelfTestMode::Single);
  lines.PassStarted(1);
  lines.StepStarted(1, 1);
  const size_t writes = t.fx.out.writes.size();
  lines.RefreshProgress();
  lines.RefreshProgress();
  EXPECT_EQ(t.fx.out.writes.size(), writes) << "the same text";
  // The clock counts in passes of kSecondsPerPass seconds. Half a second beyond 2 keeps the
  // rounding of the cast away from the change of the shown second, so 0:02 is certain.
  t.fx.clock.passes += static_cast<uint64_t>(2.5 / kSecondsPerPass);  // two and a half seconds
  lines.RefreshProgress();
  EXPECT_EQ(t.fx.out.writes.size(), writes + 1);
  EXPECT_NE(t.fx.out.text.rfind("\rstep 1/" + Steps() + "  elapsed 0:02"), std::string::npos) << t.fx.out.text;
  lines.Error("report file 'r': cannot write: No space left on device");
  EXPECT_EQ(t.fx.err.text, "qzcheck: report file 'r': cannot write: No space left on device\n");
  // The four bytes are the carriage return and ESC [ K. The message goes to the other stream, so
  // on a shared terminal it would otherwise be written behind the progress text.
  EXPECT_EQ(t.fx.out.text.substr(t.fx.out.text.size() - 4), "\r\x1b[K") << "the progress line is taken away first";
}

// The progress line on terminals of every kind: none where a line cannot be
// erased, never wider than the terminal (whose width may change), and never
// a new pass with the last pass's step.
struct ProgressCase {
  const char* name;
  bool dumb;
  int columns;  // 0: unknown
  bool shown;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name << ": " << (c.dumb ? "dumb" : "erasing") << " terminal of " << c.columns << " columns -> "
      << (c.shown ? "a progress line" : "no progress line");
}

class BatchProgressOn : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(BatchProgressOn, TheTerminalItIsWrittenTo) {
  const ProgressCase& c = GetParam();
  SelfTestScreen t;
  t.fx.out.terminal = true;
  t.fx.out.dumb = c.dumb;
  t.fx.out.columns = c.columns;
  RunSettings settings;
  settings.mode = SelfTestMode::Loop;
  settings.passes = 2;
  BatchFrontEnd lines(settings, t.fx.out, t.fx.err, t.fx.clock);
  lines.RunStarted(SelfTestMode::Loop);
  lines.PassStarted(1);
  // Leaves pass 1 at its last step, the state that must not show up again under pass 2.
  lines.StepStarted(1, kSelfTestSteps);
  lines.PassEnded(1, StepOutcome::Ok);
  lines.PassStarted(2);
  lines.RefreshProgress();
  t.fx.clock.passes += static_cast<uint64_t>(1.5 / kSecondsPerPass);
  lines.RefreshProgress();
  const std::string& text = t.fx.out.text;
  EXPECT_EQ(text.find("pass 2/2  step " + Steps() + "/" + Steps()), std::string::npos)
      << "a new pass starts with no step";
  if (!c.shown) {
    EXPECT_EQ(text, "Pass 1: OK\n") << "no carriage return, no escape where none works";
    return;
  }
  // Each progress text, as written after its carriage return, fits the width.
  for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    // A text ends at the next carriage return, escape or newline. A carriage return followed at
    // once by ESC [ K gives an empty text, which fits any width.
    const size_t end = text.find_first_of("\r\x1b\n", at + 1);
    const std::string shown = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (c.columns > 0) {
      // Strictly less, so the last column stays free: on 10 columns at most 9 characters. A
      // terminal may wrap once its last column is filled, and a carriage return would then go back
      // to the start of the wrong row.
      EXPECT_LT(shown.size(), static_cast<size_t>(c.columns)) << shown;
    }
  }
  // Wider again: the whole text comes back at the next refresh.
  t.fx.out.columns = 0;
  // 1.5 + 1.0 seconds make 2.5 since the run started, hence 0:02 below: the time shown is the
  // run's, not the pass's.
  t.fx.clock.passes += static_cast<uint64_t>(1.0 / kSecondsPerPass);
  lines.StepStarted(2, 1);
  lines.RefreshProgress();
  EXPECT_NE(text.rfind("pass 2/2  step 1/" + Steps() + "  elapsed 0:02  expected"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Terminals, BatchProgressOn,
                         ::testing::Values(ProgressCase{"Dumb", true, 80, false}, ProgressCase{"Wide", false, 80, true},
                                           ProgressCase{"FortyColumns", false, 40, true},
                                           ProgressCase{"TenColumns", false, 10, true},
                                           ProgressCase{"UnknownWidth", false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz
