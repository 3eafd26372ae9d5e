// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test without the screen: one line per event on standard output,
// as it happens; on a terminal, a progress line kept up to date below them.
//
//   single run   Step 3: GND pins test...... BAD P20     each step that ends
//                FAIL: step 3 (GND pins test), pin 20    the result line
//   loop         Pass 12: OK                              each pass that passes
//                Pass 13: Step 3: GND pins test...... BAD P20
//                FAIL: pass 13, step 3 (GND pins test), pin 20
//
// With a label (--label), the first line names the box: "Label: SN-0042".
// A failing step's line is followed by what it saw ("  pin 20 read high
// while pin 1 was driven (register 0xE2: expected 0x00, read 0x08)"), and
// the result line names the suspect pins too. A loop that keeps going goes
// on after a failing pass and ends with the failures counted by pin:
//                FAIL: 3 of 500 passes failed; pin 20 in 3 (step 3)
//
// A box that stops answering (its port fails, or it fails the presence probe
// after a failing step) ends the run with that step's line ending in LOST and
//                LOST: step 5 (VHH pins test): the box stopped answering, ...; WHY
//
// The progress line shows only on a terminal that can erase a line (not
// TERM=dumb), cut to the terminal's width as it is at each refresh.
// A failure brings the socket picture with the failing pin (unless quiet)
// before the result line, which is always the last line.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "selftest/engine.h"
#include "selftest/run_settings.h"
#include "selftest/sequence.h"

namespace qz {

class Clock;
class OutputStream;

// The failures of a loop that keeps going, counted at the suspect pins each
// failure names, else at the pin it charges, with the steps they came in.
class FailureTally {
 public:
  void Add(const StepEnd& failed);
  bool Empty() const { return failures_ == 0; }
  const qz::ByPin<uint32_t>& ByPin() const { return byPin_; }
  // "pin 20 in 3 (step 3), pin 5 in 1 (steps 1 and 10)": the worst first, at
  // most three pins, then how many more.
  std::string Text() const;

 private:
  uint32_t failures_ = 0;
  qz::ByPin<uint32_t> byPin_{};
  qz::ByPin<uint32_t> steps_{};  // bit s - 1 for step s
  static_assert(kSelfTestSteps <= 32, "a step is one bit of steps_");
};

// The caption with " OK", "BAD P<pin>", "VOID" or "LOST": the line the screen shows.
std::string StepLine(const StepEnd& end);
// "22.6 s", "4 min 5 s", "1 h 30 min".
std::string Duration(double seconds);
// "0:07", "12:05", "1:02:03".
std::string ClockTime(double seconds);
// The result line; stepsOk counts the steps of a single run that passed. A
// loop that kept going gives its tally: the result counts the failing passes.
std::string ResultLine(SelfTestMode mode, const RunEnd& end, int stepsOk, double seconds,
                       const FailureTally* keptGoing = nullptr);
// "  pin 20 read high while pin 1 was driven (register 0xE2: ...)": the line
// after a failing step's line; "" when the step recorded nothing.
std::string EvidenceLine(const StepEnd& end);
// The progress line: pass (of how many), step, elapsed and expected time.
std::string ProgressText(SelfTestMode mode, uint32_t passesAsked, uint32_t pass, int step, double elapsed,
                         double expected);
// 0 passed, 1 a step failed, 3 the box stopped answering, 4 a step's timing
// was disturbed, 128 + signal.
int BatchExitStatus(const RunEnd& end);

// Writes its lines to `out` and its error lines to `err`; the time from `clock`.
// Takes the mode, the passes, keep-going, the label and --quiet (QuietFailure)
// from the settings.
class BatchFrontEnd : public SelfTestFrontEnd {
 public:
  BatchFrontEnd(const RunSettings& settings, OutputStream& out, OutputStream& err, Clock& clock);

  void RunStarted(SelfTestMode mode) override;
  void PassStarted(uint32_t pass) override;
  void StepStarted(uint32_t pass, int step) override;
  void StepEnded(const StepEnd& end) override;
  void PassEnded(uint32_t pass, StepOutcome outcome) override;
  void RunEnded(const RunEnd& end) override;

  // Brings the progress line up to date (called during the waits); writes
  // only when its text has changed.
  void RefreshProgress();
  // One error line on standard error ("qzcheck: " is put before it).
  void Error(const std::string& line);

 private:
  double Elapsed() const;
  // Writes the lines, the progress line taken away first and put back after.
  void Emit(const std::string& lines);
  std::string Progress() const;

  RunSettings settings_;
  OutputStream& out_;
  OutputStream& err_;
  Clock& clock_;
  bool terminal_;
  bool running_ = false;
  uint64_t start_ = 0;  // clock passes at the start of the run
  uint32_t pass_ = 0;
  int step_ = 0;
  int stepsOk_ = 0;
  FailureTally tally_;
  std::string shown_;  // the progress text on the terminal, "" when none
};

}  // namespace qz
