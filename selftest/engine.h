// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test run: the step sequence with its waits, resets and tones,
// driven once for every way the self-test is shown. A front end (the screen
// windows, or the lines of a run without the screen) is told what happens
// and looks for the key that stops a loop; any number of observers (the
// report, a summary) are told the same events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "selftest/selftest.h"

namespace qz {

class ExtraReadPlan;

enum class SelfTestMode { Single, Loop };

// Ok: the step passed. Bad: a pin failed. Void: the step's waits ran far
// later than prescribed, so that its result says nothing about the box.
// Lost: the box was no longer heard (the port failed on an access, or the
// box failed the presence probe after the reset that followed the step's
// failure), so that the step says nothing about the box either.
enum class StepOutcome { Ok, Bad, Void, Lost };

struct StepEnd {
  uint32_t pass = 0;  // 1 for a single run
  int step = 0;       // its row of the step table (SelfTestSequence), from 1
  StepOutcome outcome = StepOutcome::Ok;
  StepResult pin = 0;     // the failing pin of a Bad step, else 0
  StepEvidence evidence;  // Bad: what the step saw at the read that failed it
};

// Pass: every pass that ran to its end passed (a single run, the passes
// asked for, or a loop stopped by a key after a pass). Fail, Void: a step
// ended the run, or a loop that keeps going ran its passes and some failed.
// Interrupted: a terminating signal ended it (`signal` set), or a key
// stopped a loop before its first pass ended (`signal` 0). Lost: the box
// stopped answering in a step (`failed`, `reason`); nothing is charged to it.
enum class RunOutcome { Pass, Fail, Void, Interrupted, Lost };

// What ended a run: its passes (a single run's one), the time of a loop
// bounded by time, a key, a step that failed (or lost the box), a
// terminating signal.
enum class RunEndedBy { Passes, Duration, Key, Failure, Signal };

struct RunEnd {
  RunOutcome outcome = RunOutcome::Pass;
  uint32_t passes = 0;        // passes that ran to their end with every step OK
  StepEnd failed;             // Fail, Void: the step that ended the run (keeping going: the last that failed)
  int signal = 0;             // Interrupted: the signal, 0 for a key
  uint32_t failedPasses = 0;  // passes in which a step failed (more than one only when keeping going)
  RunEndedBy endedBy = RunEndedBy::Passes;
  std::string reason;  // Lost: why the box is taken for gone, one line without line end
};

// What happens in a run, in order: RunStarted; per pass PassStarted, per
// step StepStarted and StepEnded; PassEnded; RunEnded. A Bad step's end comes
// once the programmer has been reset, when its result is shown.
class SelfTestEvents {
 public:
  virtual ~SelfTestEvents() = default;
  virtual void RunStarted(SelfTestMode) {}
  virtual void PassStarted(uint32_t /*pass*/) {}
  virtual void StepStarted(uint32_t /*pass*/, int /*step*/) {}
  virtual void StepEnded(const StepEnd&) {}
  // Before the pass's tones.
  virtual void PassEnded(uint32_t /*pass*/, StepOutcome) {}
  virtual void RunEnded(const RunEnd&) {}
};

class SelfTestFrontEnd : public SelfTestEvents {
 public:
  // The loop looks for a key before each pass and after each step that
  // passes but the last; true ends the loop there.
  virtual bool KeyWaiting() { return false; }
  // Places between the waits where the screen shows more than an event.
  virtual void AfterPassTone() {}   // loop: the tone after the last step has sounded
  virtual void AfterPassReset() {}  // loop: the reset after a passing pass and its wait
  // The result is shown (OK box, key wait, end wait); the closing reset follows.
  virtual void HoldResult(const RunEnd&) {}
};

struct SelfTestRun {
  SelfTestMode mode = SelfTestMode::Single;
  bool quiet = false;   // no failure tones
  uint32_t passes = 0;  // loop: stop once this many passes have run; 0: until a key, a failure or a signal
  // Loop: a pass in which a step fails is reported, and after the reset and
  // the waits that follow any pass the next one starts; the run then ends
  // only at its passes, a key or a signal (or a step whose timing was disturbed).
  bool keepGoing = false;
  // Loop: no pass starts once this many clock passes (Clock::NowPasses) have
  // gone since the run started; the pass under way is finished. 0: no bound.
  uint64_t durationPasses = 0;
  // A diagnose pass (single runs only): each step goes on to its end past its
  // mismatches, which go into this log, and a failing step does not end the
  // run; null: a plain run.
  MismatchLog* diagnose = nullptr;
  // A diagnose pass whose steps all ran (none void or lost) makes the extra
  // reads this plan asks for after them, before the closing reset; their
  // results go into the log's `extra`. Null: none.
  const ExtraReadPlan* extraReads = nullptr;
  // The box passed the presence probe before the run: a failing step is
  // charged to it only while it still passes the probe after the reset that
  // follows the failure; otherwise the run is lost. (A port that fails on an
  // access loses the run either way.)
  bool confirmFailures = false;
  SelfTestFrontEnd* frontEnd = nullptr;
  std::vector<SelfTestEvents*> observers;  // told every event, in order, before the front end
};

class Link;
struct RunInProgress;

// Runs the sequence on one link, and knows the run in progress so that a
// terminating signal can end it in its records.
class SelfTestEngine {
 public:
  explicit SelfTestEngine(Link& link) : link_(link) {}
  SelfTestEngine(const SelfTestEngine&) = delete;
  SelfTestEngine& operator=(const SelfTestEngine&) = delete;

  Link& link() const { return link_; }

  // Runs the sequence from the first step's wait to the closing reset.
  RunEnd Run(const SelfTestRun& run);

  // Ends the run in progress, if any, with an Interrupted end: for the orderly
  // end on a terminating signal, once the programmer has been reset.
  void EndRunOnSignal(int sig);

  // A run is under way and has not yet ended.
  bool Running() const { return running_ != nullptr; }

 private:
  friend class RunScope;
  Link& link_;
  RunInProgress* running_ = nullptr;
};

// The delay units a healthy single run (or one loop pass) waits, DelayShort
// aside: the steps' own waits, the runner's waits, resets and tones.
int PrescribedUnits(SelfTestMode mode);

}  // namespace qz
