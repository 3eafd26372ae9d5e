// The self-test run: the ten-step sequence with its waits, resets and tones,
// driven once for every way the self-test is shown. A front end (the screen
// windows, or the lines of a run without the screen) is told what happens
// and looks for the key that stops a loop; a record (the report) is told
// the same events.
#pragma once
#include <cstdint>

#include "selftest/selftest.h"

namespace qz {

enum class SelfTestMode { Single, Loop };

// Ok: the step passed. Bad: a pin failed. Void: the step's waits ran far
// later than prescribed, so that its result says nothing about the box.
enum class StepOutcome { Ok, Bad, Void };

struct StepEnd {
  uint32_t pass = 0;  // 1 for a single run
  int step = 0;       // 1..10
  StepOutcome outcome = StepOutcome::Ok;
  StepResult pin = 0;  // the failing pin of a Bad step, else 0
};

// Pass: every pass that ran to its end passed (a single run, the passes
// asked for, or a loop stopped by a key after a pass). Fail, Void: a step
// ended the run. Interrupted: a terminating signal ended it (`signal` set),
// or a key stopped a loop before its first pass ended (`signal` 0).
enum class RunOutcome { Pass, Fail, Void, Interrupted };

struct RunEnd {
  RunOutcome outcome = RunOutcome::Pass;
  uint32_t passes = 0;  // passes that ran to their end with every step OK
  StepEnd failed;       // Fail, Void: the step that ended the run
  int signal = 0;       // Interrupted: the signal, 0 for a key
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
  // The loop looks for a key before each pass and after each of steps 1 to
  // 9 that passes; true ends the loop there.
  virtual bool KeyWaiting() { return false; }
  // Places between the waits where the screen shows more than an event.
  virtual void AfterPassTone() {}   // loop: the tone after step 10 has sounded
  virtual void AfterPassReset() {}  // loop: the reset after a passing pass and its wait
  // The result is shown (OK box, key wait, end wait); the closing reset follows.
  virtual void HoldResult(const RunEnd&) {}
};

struct SelfTestRun {
  SelfTestMode mode = SelfTestMode::Single;
  bool quiet = false;  // no failure tones
  SelfTestFrontEnd* frontEnd = nullptr;
  SelfTestEvents* record = nullptr;  // told every event before the front end; may be null
};

// Runs the sequence from the first step's wait to the closing reset.
RunEnd RunSelfTestSequence(const SelfTestRun& run);

// Ends the run in progress, if any, with an Interrupted end: for the orderly
// end on a terminating signal, once the programmer has been reset.
void EndSelfTestRunOnSignal(int sig);

// The delay units a healthy single run (or one loop pass) waits, DelayShort
// aside: the steps' own waits, the runner's waits, resets and tones.
int PrescribedUnits(SelfTestMode mode);

}  // namespace qz
