// SPDX-License-Identifier: GPL-2.0-or-later
// The settings of a run of the program: taken once from the command line
// ("/BW", "/D" and the long options), the port setting files and the
// environment, and handed as one value to the full screen and to the
// self-test without it.
#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "platform/host/clock.h"
#include "selftest/engine.h"

namespace qz {

struct RunSettings {
  // Without the screen: a single run, or the loop of --loop.
  SelfTestMode mode = SelfTestMode::Single;
  uint32_t passes = 0;     // loop: stop after this many passes; 0: until a step fails or a signal ends the run
  bool keepGoing = false;  // loop: a failing pass is reported and the next one starts
  // --duration: the loop starts no pass once this many seconds have gone
  // (beside --loop=N, whichever comes first); 0: no bound of time.
  uint64_t durationSeconds = 0;
  bool diagnose = false;  // --diagnose: a single run past every mismatch, then the faults that explain them
  // "/D" on the full screen: "P<pin>" for a failing single run, no failure
  // tones; --quiet without the screen: no failure tones, no pin picture.
  bool QuietFailure = false;
  bool MonoDisplay = false;  // "/BW": the windows' colours in black and white
  uint16_t PortIndex = 2;    // 0, 1 or 2: --address, else the port setting files; changed by the port dialog
  std::string label;         // --label: the box's serial number or the station; empty: none
  // --meta KEY=VALUE: who and what of the run (operator, work order, adapter
  // serial), for the records; each key once.
  std::map<std::string, std::string> meta;
  // --report=FILE; empty: none; "-": the records on standard output in place
  // of the lines (without the screen only).
  std::string reportPath;
  std::string tracePath;    // QZCHECK_TRACE: the port trace's file; empty: none
  std::string metricsPath;  // --metrics=FILE: the Prometheus text file kept after every pass; empty: none
};

// What one run of the engine takes from the settings, in `mode`.
inline SelfTestRun RunOf(const RunSettings& settings, SelfTestMode mode) {
  SelfTestRun run;
  run.mode = mode;
  run.quiet = settings.QuietFailure;
  run.passes = mode == SelfTestMode::Loop ? settings.passes : 0;
  run.keepGoing = mode == SelfTestMode::Loop && settings.keepGoing;
  if (mode == SelfTestMode::Loop && settings.durationSeconds != 0) {
    run.durationPasses =
        static_cast<uint64_t>(std::ceil(static_cast<double>(settings.durationSeconds) / kSecondsPerPass));
  }
  return run;
}

}  // namespace qz
