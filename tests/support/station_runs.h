// SPDX-License-Identifier: GPL-2.0-or-later
// Boxes run by the real binary's station at once, and each run alone: each
// box's lines and records, the run's own times taken out, for a test to hold
// the station's runs to the lone ones (the built-in boxes and those behind qzbox).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace qz::test {

// Held by a test of many boxes at once for its whole length, over every test
// process: two such tests at once would load the machine with sixteen boxes'
// timing, which no station is asked to bear.
class StationTestLock {
 public:
  StationTestLock();
  ~StationTestLock();
  StationTestLock(const StationTestLock&) = delete;
  StationTestLock& operator=(const StationTestLock&) = delete;

 private:
  int fd_ = -1;
};

struct StationTestBox {
  std::string label;
  std::string port;  // a value of QZCHECK_PORT
};

// What one box's run gave: its lines (the station's without the label in
// front) and its records, each without its time, run and seconds, nor the
// elapsed time of a line.
struct BoxRunSeen {
  std::vector<std::string> lines;
  std::vector<std::string> records;
  bool voided = false;  // the run ended VOID (its timing disturbed)
};

struct StationRunSeen {
  std::optional<int> status;
  std::string err;
  std::vector<BoxRunSeen> boxes;  // in the order of the boxes given
  int tries = 0;                  // how many runs it took
};

// `qzcheck --station=FILE ARGS` over the boxes in `dir`, made again while a
// box's run ends VOID, at most `tries` times in all.
StationRunSeen RunStationOf(const std::string& qzcheck, const TempDir& dir, const std::vector<StationTestBox>& boxes,
                            const std::string& args, int tries);

// The simulator's options of eight boxes: a healthy one, then faults of the
// fault runs' table, each failing a step of its own.
std::vector<std::string> EightBoxesFaults();

// Holds each box of the station's run to its run alone: the same lines, the
// same records (verdicts and evidence), none VOID; the station's own lines
// on its standard error none. Skips when a box ends VOID even alone (a busy
// machine), which leaves nothing to hold the station's runs to.
// `voidIsBusy`: a box VOID in the station after its tries is taken for a
// machine too busy for the run (a skip), not for a fault of the station.
void ExpectEachBoxAsAlone(const std::vector<StationTestBox>& boxes, const StationRunSeen& station,
                          const std::vector<BoxRunSeen>& alone, bool voidIsBusy = false);

// `qzcheck --self-test --label=LABEL ARGS` on the box's port alone, made again
// while it ends VOID, at most `tries` times in all.
BoxRunSeen RunAlone(const std::string& qzcheck, const TempDir& dir, const StationTestBox& box, const std::string& args,
                    int tries);

}  // namespace qz::test
