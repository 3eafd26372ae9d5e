#include "selftest/engine.h"

#include <optional>

#include "link/delays.h"
#include "link/registers.h"
#include "selftest/sequence.h"
#include "selftest/state.h"
#include "selftest/watched_step.h"

namespace qz {

namespace {

constexpr int16_t kStepWait = 200;   // before each caption, after each step of a loop pass
constexpr int16_t kPassPause = 100;  // between two loop passes, with no window up
// What PlayTone and ResetProgrammer wait, for the prescribed sum.
constexpr int kToneUnits = 100;
constexpr int kResetUnits = 50;

constexpr uint16_t kPassTone = 1000;
constexpr uint16_t kFailureTones[] = {2000, 3000};

}  // namespace

// One run: where its events go and how far it has come.
struct RunInProgress {
  const SelfTestRun& setup;
  uint32_t passes = 0;  // passes ended with every step OK

  template <typename Event>
  void Emit(Event event) {
    if (setup.record != nullptr) event(*setup.record);
    event(*setup.frontEnd);
  }
  void StepStarted(uint32_t pass, int step) {
    Emit([&](SelfTestEvents& e) { e.StepStarted(pass, step); });
  }
  void StepEnded(const StepEnd& end) {
    Emit([&](SelfTestEvents& e) { e.StepEnded(end); });
  }
  void PassEnded(uint32_t pass, StepOutcome outcome) {
    Emit([&](SelfTestEvents& e) { e.PassEnded(pass, outcome); });
  }
};

namespace {

// The run in progress is known from its start to its end, whichever way the
// run is left (a test's exception included).
class RunScope {
 public:
  explicit RunScope(RunInProgress* run) { runInProgress = run; }
  ~RunScope() { runInProgress = nullptr; }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

// Runs step s (0..9) under the timing watch: its outcome.
StepEnd RunStep(uint32_t pass, int s) {
  const StepResult r = RunWatchedStep(s);
  if (r == kStepDisturbed) return {pass, s + 1, StepOutcome::Void, 0};
  return {pass, s + 1, r == 0 ? StepOutcome::Ok : StepOutcome::Bad, r};
}

// A step did not pass: the programmer has been reset and the wait after it
// run; the result is shown, then the failure tones of a Bad step.
RunEnd EndWithFailure(RunInProgress& run, const StepEnd& failed) {
  run.StepEnded(failed);
  run.PassEnded(failed.pass, failed.outcome);
  if (failed.outcome == StepOutcome::Bad && !run.setup.quiet) {
    for (uint16_t tone : kFailureTones) PlayTone(tone);
  }
  RunEnd end;
  end.outcome = failed.outcome == StepOutcome::Void ? RunOutcome::Void : RunOutcome::Fail;
  end.passes = run.passes;
  end.failed = failed;
  return end;
}

// The ten steps once; the programmer is reset before step 10.
RunEnd RunSingle(RunInProgress& run) {
  constexpr uint32_t kPass = 1;
  run.Emit([](SelfTestEvents& e) { e.PassStarted(kPass); });
  std::optional<StepEnd> failed;
  for (int s = 0; s < kSelfTestSteps && !failed; ++s) {
    if (s == kSelfTestSteps - 1) ResetProgrammer();
    DelayUnits(kStepWait);
    run.StepStarted(kPass, s + 1);
    const StepEnd end = RunStep(kPass, s);
    if (end.outcome == StepOutcome::Ok) {
      run.StepEnded(end);
    } else {
      failed = end;
    }
  }
  ResetProgrammer();
  DelayUnits(kStepWait);
  if (failed) return EndWithFailure(run, *failed);
  run.passes = kPass;
  run.PassEnded(kPass, StepOutcome::Ok);
  PlayTone(kPassTone);
  return RunEnd{RunOutcome::Pass, run.passes, {}, 0};
}

// A loop stopped by its front end's key: a pass when some pass ran to its
// end, else nothing was tested and the run is interrupted.
RunEnd StoppedByKey(const RunInProgress& run) {
  return RunEnd{run.passes > 0 ? RunOutcome::Pass : RunOutcome::Interrupted, run.passes, {}, 0};
}

// Passes until the front end finds a key or a step fails. A key is looked
// for before each pass and after each of steps 1 to 9 that passes.
RunEnd RunLoop(RunInProgress& run) {
  SelfTestFrontEnd& frontEnd = *run.setup.frontEnd;
  while (!frontEnd.KeyWaiting()) {
    const uint32_t pass = run.passes + 1;
    run.Emit([pass](SelfTestEvents& e) { e.PassStarted(pass); });
    DelayUnits(kStepWait);
    for (int s = 0; s < kSelfTestSteps; ++s) {
      const bool last = s == kSelfTestSteps - 1;
      if (last) {
        ResetProgrammer();
        DelayUnits(kStepWait);
      }
      run.StepStarted(pass, s + 1);
      const StepEnd end = RunStep(pass, s);
      if (end.outcome != StepOutcome::Ok) {
        ResetProgrammer();
        DelayUnits(kStepWait);
        return EndWithFailure(run, end);
      }
      run.StepEnded(end);
      if (!last) {
        DelayUnits(kStepWait);
        if (frontEnd.KeyWaiting()) return StoppedByKey(run);
      }
    }
    run.passes = pass;
    run.PassEnded(pass, StepOutcome::Ok);
    PlayTone(kPassTone);
    frontEnd.AfterPassTone();
    DelayUnits(kStepWait);
    ResetProgrammer();
    DelayUnits(kStepWait);
    frontEnd.AfterPassReset();
    DelayUnits(kPassPause);
  }
  return StoppedByKey(run);
}

}  // namespace

RunEnd RunSelfTestSequence(const SelfTestRun& setup) {
  RunInProgress run{setup};
  RunScope scope(&run);
  run.Emit([&](SelfTestEvents& e) { e.RunStarted(setup.mode); });
  const RunEnd end = setup.mode == SelfTestMode::Single ? RunSingle(run) : RunLoop(run);
  // The run has its end from here on: a signal during the result or the
  // closing reset does not end it a second time.
  runInProgress = nullptr;
  run.Emit([&](SelfTestEvents& e) { e.RunEnded(end); });
  setup.frontEnd->HoldResult(end);
  ResetProgrammer();
  return end;
}

void EndSelfTestRunOnSignal(int sig) {
  RunInProgress* run = runInProgress;
  if (run == nullptr) return;
  runInProgress = nullptr;
  RunEnd end;
  end.outcome = RunOutcome::Interrupted;
  end.passes = run->passes;
  end.signal = sig;
  run->Emit([&](SelfTestEvents& e) { e.RunEnded(end); });
}

int PrescribedUnits(SelfTestMode mode) {
  int steps = 0;
  for (const SelfTestStep& s : SelfTestSequence) steps += s.units;
  if (mode == SelfTestMode::Single) {
    // A wait before each caption, the resets before step 10, after the
    // steps and at the close, the wait after the steps, the pass tone.
    return steps + kSelfTestSteps * kStepWait + 3 * kResetUnits + kStepWait + kToneUnits;
  }
  // A wait before step 1, after steps 1 to 9 and before step 10 around its
  // reset; the pass tone, the reset between two waits, the pause.
  return steps + (1 + (kSelfTestSteps - 1) + 1) * kStepWait + kResetUnits + kToneUnits + 2 * kStepWait + kResetUnits +
         kPassPause;
}

}  // namespace qz
