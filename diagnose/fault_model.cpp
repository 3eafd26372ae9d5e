// SPDX-License-Identifier: GPL-2.0-or-later
#include "diagnose/fault_model.h"

#include <algorithm>

#include "link/port_link.h"
#include "platform/host/speaker.h"
#include "selftest/engine.h"
#include "sim/programmer.h"

namespace qz {

// Turns simulated self-test passes into signatures that can be compared with a real pass. The
// constructor calibrates the delays once, and each play copies them into a fresh link, box and
// clock, so no play affects the next. Every list of mismatches leaves through SignatureOf, which
// sorts before std::unique, as that removes only neighbouring duplicates.
Signature SignatureOf(std::vector<Mismatch> mismatches) {
  std::sort(mismatches.begin(), mismatches.end());
  mismatches.erase(std::unique(mismatches.begin(), mismatches.end()), mismatches.end());
  return mismatches;
}

FaultModel::FaultModel() {
  VirtualClock clock;
  SilentSpeaker speaker;
  sim::SimulatedProgrammer box(sim::Options{}, clock);
  Link link(box, clock, speaker);
  link.armsCrashReset = false;
  link.CalibrateDelays();
  delays_ = link.Delays;
}

Signature FaultModel::Play(const std::vector<sim::Fault>& faults) const { return PlayWith(faults, nullptr).mismatches; }

MismatchLog FaultModel::PlayWith(const std::vector<sim::Fault>& faults, const ExtraReadPlan* plan) const {
  // A pass whose model was disturbed (the process stopped and continued
  // during one of its steps) is played again.
  constexpr int kTries = 3;
  MismatchLog log;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    VirtualClock clock;
    SilentSpeaker speaker;
    sim::Options options;
    options.faults = faults;
    sim::SimulatedProgrammer box(options, clock);
    Link link(box, clock, speaker);
    link.armsCrashReset = false;
    link.PortBase = options.at;
    link.Delays = delays_;
    link.WriteControl(ctl::Rest);
    link.ResetProgrammer();
    SelfTestEngine engine(link);
    SelfTestFrontEnd silent;
    // Clears what a disturbed attempt logged, so that mismatches of two attempts never mix.
    log = {};
    SelfTestRun run;
    run.quiet = true;
    run.diagnose = &log;
    run.extraReads = plan;
    run.frontEnd = &silent;
    // Any outcome but Void ends the tries, a failure included. After three void attempts the last
    // log is used.
    if (engine.Run(run).outcome != RunOutcome::Void) break;
  }
  log.mismatches = SignatureOf(std::move(log.mismatches));
  for (ExtraReadResult& r : log.extra) r.mismatches = SignatureOf(std::move(r.mismatches));
  return log;
}

}  // namespace qz
