// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/engine.h"

#include <optional>
#include <string>

#include "link/link.h"
#include "platform/host/clock.h"
#include "platform/ports/port_io.h"
#include "platform/ports/printer_ports.h"
#include "selftest/extra_reads.h"
#include "selftest/sequence.h"
#include "selftest/watched_step.h"

namespace qz {

namespace {

constexpr int16_t kStepWait = 200;   // before each caption, after each step of a loop pass
constexpr int16_t kPassPause = 100;  // between two loop passes, with no window up

constexpr uint16_t kPassTone = 1000;
constexpr uint16_t kFailureTones[] = {2000, 3000};

}  // namespace

// One run: where its events go and how far it has come.
struct RunInProgress {
  Link& link;
  const SelfTestRun& setup;
  uint32_t passes = 0;  // passes ended with every step OK
  uint32_t ran = 0;     // passes ended, failing ones included
  uint32_t failedPasses = 0;
  StepEnd lastFailed;
  uint64_t started = 0;               // the clock's passes at the run's start
  RunEndedBy stop = RunEndedBy::Key;  // why GoOn said no
  std::string lostReason;             // why the step that was lost says nothing

  template <typename Event>
  void Emit(Event event) {
    for (SelfTestEvents* observer : setup.observers) event(*observer);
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
  // The loop goes on: fewer passes than asked for, time left, no key waiting.
  bool GoOn() {
    if (setup.passes != 0 && ran >= setup.passes) {
      stop = RunEndedBy::Passes;
      return false;
    }
    if (setup.durationPasses != 0 && link.clock().NowPasses() - started >= setup.durationPasses) {
      stop = RunEndedBy::Duration;
      return false;
    }
    stop = RunEndedBy::Key;
    return !setup.frontEnd->KeyWaiting();
  }
};

// The run in progress is known from its start to its end, whichever way the
// run is left (a test's exception included).
class RunScope {
 public:
  RunScope(SelfTestEngine& engine, RunInProgress* run) : engine_(engine) { engine_.running_ = run; }
  ~RunScope() { engine_.running_ = nullptr; }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  void End() { engine_.running_ = nullptr; }

 private:
  SelfTestEngine& engine_;
};

namespace {

// Runs step s of the sequence under the timing watch: its outcome; a
// diagnose pass's mismatches go into `log`.
StepEnd RunStep(Link& link, uint32_t pass, int s, MismatchLog* log = nullptr) {
  StepEvidence evidence;
  evidence.log = log;
  if (log != nullptr) log->step = s + 1;
  const StepResult r = RunWatchedStep(link, s, evidence);
  if (r == kStepDisturbed) return {pass, s + 1, StepOutcome::Void, 0, {}};
  if (r == 0) return {pass, s + 1, StepOutcome::Ok, 0, {}};
  return {pass, s + 1, StepOutcome::Bad, r, evidence};
}

// Why the box is no longer heard, empty while it answers: the port failed on
// an access (the backend says how), or, with `probe`, the box no longer
// passes the presence probe.
std::string WhyBoxLost(Link& link, bool probe) {
  std::string why = link.port().WhyLost(link.PortBase);
  if (why.empty() && probe && !link.ProbeProgrammer()) {
    why = link.port().WhyLost(link.PortBase);  // the probe's own accesses may have failed
    if (why.empty()) {
      why = "no programmer answers the presence probe at " + PortAddressText(link.PortBase) +
            " after the reset; check the cable and the power";
    }
  }
  return why;
}

// A step is charged to the box only while the box answers: after any step
// the port must not have failed, and a failing step (once the programmer has
// been reset after it) must leave a box that passes the presence probe, when
// it passed the probe before the run. Otherwise the step is Lost.
void Confirm(RunInProgress& run, StepEnd& end) {
  if (end.outcome == StepOutcome::Lost) return;
  std::string why = WhyBoxLost(run.link, end.outcome == StepOutcome::Bad && run.setup.confirmFailures);
  if (why.empty()) return;
  end = StepEnd{end.pass, end.step, StepOutcome::Lost, 0, {}};
  run.lostReason = std::move(why);
}

// A failing pass is told: its step (unless told already), its pass, then the failure tones.
void TellFailure(RunInProgress& run, const StepEnd& failed, bool stepTold = false) {
  if (!stepTold) run.StepEnded(failed);
  run.PassEnded(failed.pass, failed.outcome);
  if (failed.outcome == StepOutcome::Bad && !run.setup.quiet) {
    for (uint16_t tone : kFailureTones) run.link.PlayTone(tone);
  }
}

// A step did not pass: the programmer has been reset and the wait after it
// run; the result is shown, then the failure tones of a Bad step.
RunEnd EndWithFailure(RunInProgress& run, const StepEnd& failed, bool stepTold = false) {
  TellFailure(run, failed, stepTold);
  RunEnd end;
  end.outcome = failed.outcome == StepOutcome::Void   ? RunOutcome::Void
                : failed.outcome == StepOutcome::Lost ? RunOutcome::Lost
                                                      : RunOutcome::Fail;
  if (end.outcome == RunOutcome::Lost) end.reason = run.lostReason;
  end.passes = run.passes;
  end.failed = failed;
  end.failedPasses = run.failedPasses + (failed.outcome == StepOutcome::Bad ? 1 : 0);
  end.endedBy = RunEndedBy::Failure;
  return end;
}

// The extra reads the plan asks for after a diagnose pass's steps, each
// ending with the programmer reset. Reads through a port that failed say
// nothing of the box: then none is kept.
void MakeExtraReads(RunInProgress& run, MismatchLog& log) {
  for (const ExtraRead& read : run.setup.extraReads->ExtraReadsFor(log.mismatches)) {
    log.extra.push_back({read, MakeExtraRead(run.link, read)});
  }
  if (!WhyBoxLost(run.link, false).empty()) log.extra.clear();
}

// The steps once; the programmer is reset before each step that asks for it.
// A diagnose pass tells a failing step as it ends (the step has gone on to
// its closing reset) and runs the next; the first failing step is the run's.
// A step after which the box no longer answers is lost and ends the pass.
RunEnd RunSingle(RunInProgress& run) {
  Link& link = run.link;
  constexpr uint32_t kPass = 1;
  MismatchLog* log = run.setup.diagnose;
  run.Emit([](SelfTestEvents& e) { e.PassStarted(kPass); });
  std::optional<StepEnd> failed;
  bool told = false;
  for (int s = 0; s < kSelfTestSteps && (!failed || told); ++s) {
    if (SelfTestSequence[s].resetBefore) link.ResetProgrammer();
    link.DelayUnits(kStepWait);
    run.StepStarted(kPass, s + 1);
    StepEnd end = RunStep(link, kPass, s, log);
    if (end.outcome == StepOutcome::Ok) Confirm(run, end);
    if (end.outcome == StepOutcome::Bad && log != nullptr) {
      // Every step ends with the programmer reset, so the box is probed
      // before its failure is told; the probe's writes are reset again, so
      // that the next step finds the box as a pass without the probe leaves it.
      Confirm(run, end);
      if (end.outcome == StepOutcome::Bad && run.setup.confirmFailures) link.ResetProgrammer();
    }
    if (end.outcome == StepOutcome::Ok) {
      run.StepEnded(end);
    } else if (end.outcome == StepOutcome::Bad && log != nullptr) {
      run.StepEnded(end);
      if (!failed) failed = end;
      told = true;
    } else {
      failed = end;
      told = false;
    }
  }
  if (log != nullptr && run.setup.extraReads != nullptr && (!failed || told)) MakeExtraReads(run, *log);
  link.ResetProgrammer();
  if (failed && !told) Confirm(run, *failed);  // a step told already was confirmed before it was told
  link.DelayUnits(kStepWait);
  if (failed) return EndWithFailure(run, *failed, told);
  run.passes = kPass;
  run.ran = kPass;
  run.PassEnded(kPass, StepOutcome::Ok);
  link.PlayTone(kPassTone);
  return RunEnd{RunOutcome::Pass, run.passes, {}, 0, 0, RunEndedBy::Passes, {}};
}

// A loop stopped by its front end's key (or its passes): a pass when some
// pass ran to its end, else nothing was tested and the run is interrupted;
// a failure when a loop that keeps going had a failing pass.
RunEnd StoppedByKey(const RunInProgress& run) {
  RunEnd end{
      run.ran > 0 ? RunOutcome::Pass : RunOutcome::Interrupted, run.passes, {}, 0, run.failedPasses, run.stop, {}};
  if (run.failedPasses > 0) {
    end.outcome = RunOutcome::Fail;
    end.failed = run.lastFailed;
  }
  return end;
}

// Passes until the front end finds a key, the passes asked for have run or
// a step fails (unless the run keeps going). A key is looked for before each
// pass and after each step but the last that passes.
RunEnd RunLoop(RunInProgress& run) {
  Link& link = run.link;
  SelfTestFrontEnd& frontEnd = *run.setup.frontEnd;
  while (run.GoOn()) {
    const uint32_t pass = run.ran + 1;
    run.Emit([pass](SelfTestEvents& e) { e.PassStarted(pass); });
    link.DelayUnits(kStepWait);
    bool failed = false;
    for (int s = 0; s < kSelfTestSteps && !failed; ++s) {
      const bool last = s + 1 == kSelfTestSteps;
      if (SelfTestSequence[s].resetBefore) {
        link.ResetProgrammer();
        link.DelayUnits(kStepWait);
      }
      run.StepStarted(pass, s + 1);
      StepEnd end = RunStep(link, pass, s);
      if (end.outcome == StepOutcome::Ok) Confirm(run, end);
      if (end.outcome != StepOutcome::Ok) {
        link.ResetProgrammer();
        Confirm(run, end);
        link.DelayUnits(kStepWait);
        if (!run.setup.keepGoing || end.outcome != StepOutcome::Bad) return EndWithFailure(run, end);
        // Told as the run's end would tell it; the tail of a pass follows.
        TellFailure(run, end);
        ++run.failedPasses;
        run.lastFailed = end;
        failed = true;
        continue;
      }
      run.StepEnded(end);
      if (!last) {
        link.DelayUnits(kStepWait);
        if (frontEnd.KeyWaiting()) {
          run.stop = RunEndedBy::Key;
          return StoppedByKey(run);
        }
      }
    }
    run.ran = pass;
    if (!failed) {
      run.passes += 1;
      run.PassEnded(pass, StepOutcome::Ok);
      link.PlayTone(kPassTone);
      frontEnd.AfterPassTone();
    }
    link.DelayUnits(kStepWait);
    link.ResetProgrammer();
    link.DelayUnits(kStepWait);
    frontEnd.AfterPassReset();
    link.DelayUnits(kPassPause);
  }
  return StoppedByKey(run);
}

}  // namespace

RunEnd SelfTestEngine::Run(const SelfTestRun& setup) {
  RunInProgress run{link_, setup, 0, 0, 0, {}, link_.clock().NowPasses(), RunEndedBy::Key, {}};
  RunScope scope(*this, &run);
  run.Emit([&](SelfTestEvents& e) { e.RunStarted(setup.mode); });
  RunEnd end = setup.mode == SelfTestMode::Single ? RunSingle(run) : RunLoop(run);
  // The run has its end from here on: a signal during the result or the
  // closing reset does not end it a second time.
  scope.End();
  run.Emit([&](SelfTestEvents& e) { e.RunEnded(end); });
  setup.frontEnd->HoldResult(end);
  link_.ResetProgrammer();
  return end;
}

void SelfTestEngine::EndRunOnSignal(int sig) {
  RunInProgress* run = running_;
  if (run == nullptr) return;
  running_ = nullptr;
  RunEnd end;
  end.outcome = RunOutcome::Interrupted;
  end.passes = run->passes;
  end.signal = sig;
  end.failedPasses = run->failedPasses;
  end.endedBy = RunEndedBy::Signal;
  if (run->failedPasses > 0) end.failed = run->lastFailed;
  run->Emit([&](SelfTestEvents& e) { e.RunEnded(end); });
}

int PrescribedUnits(SelfTestMode mode) {
  int steps = 0;
  int resets = 0;
  for (const SelfTestStep& s : SelfTestSequence) {
    steps += s.units;
    if (s.resetBefore) ++resets;
  }
  if (mode == SelfTestMode::Single) {
    // A wait before each caption, the resets before the steps that ask for
    // one, after the steps and at the close, the wait after the steps, the
    // pass tone.
    return steps + kSelfTestSteps * kStepWait + (resets + 2) * kResetUnits + kStepWait + kToneUnits;
  }
  // A wait before step 1 and after every step but the last, a reset and its
  // wait before the steps that ask for one; the pass tone, the reset between
  // two waits, the pause.
  return steps + kSelfTestSteps * kStepWait + resets * (kResetUnits + kStepWait) + kToneUnits + 2 * kStepWait +
         kResetUnits + kPassPause;
}

}  // namespace qz
