// SPDX-License-Identifier: GPL-2.0-or-later
// The line's figures for its monitoring (--metrics=FILE): a file in the
// Prometheus text exposition format, for the node exporter's textfile
// collector, rewritten whole after every pass and at each run's start and end.
//
//   qzcheck_runs_total{label,result}          runs ended, by the end record's result
//                                             (and "cut-short": a box whose run ended without one)
//   qzcheck_passes_total{label,result}        passes ended: ok, bad, void
//   qzcheck_failing_passes_by_step_total{label,step}
//   qzcheck_failing_passes_by_pin_total{label,pin}
//   qzcheck_run_in_progress{label}            1 while a run is under way
//   qzcheck_last_run_end_timestamp_seconds{label}
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "selftest/engine.h"

namespace qz {

class WallClock;

// The figures of every box, by label.
class LineMetrics {
 public:
  // A box known before its first run (its in-progress figure reads 0).
  void Know(const std::string& label);
  void RunStarted(const std::string& label);
  void PassEnded(const std::string& label, StepOutcome outcome);
  // A failing step of a pass: its step and its pin (0: none named).
  void StepFailed(const std::string& label, int step, int pin);
  // `result`: the end record's word ("pass", "no-answer", "cut-short", ...).
  void RunEnded(const std::string& label, std::string_view result, int64_t unixMillis);
  bool InProgress(const std::string& label) const;

  // The whole file's text.
  std::string Exposition() const;

 private:
  struct Box {
    std::map<std::string, uint64_t> runs;    // by result
    std::map<std::string, uint64_t> passes;  // by result
    std::map<int, uint64_t> failingSteps;    // by step
    std::map<int, uint64_t> failingPins;     // by pin
    bool inProgress = false;
    int64_t lastEndMillis = -1;  // -1: no run ended yet
  };
  std::map<std::string, Box> boxes_;
};

// The events of one box's runs into the figures, under its label; `changed`
// is called after every pass and at the start and end of each run (where the
// file is written).
class MetricsObserver : public SelfTestEvents {
 public:
  MetricsObserver(LineMetrics& metrics, std::string label, WallClock& wallClock, std::function<void()> changed);

  void RunStarted(SelfTestMode) override;
  void StepEnded(const StepEnd& end) override;
  void PassEnded(uint32_t pass, StepOutcome outcome) override;
  void RunEnded(const RunEnd& end) override;
  // An attempt on which no box answered (it has no run of the engine).
  void NoAnswer();

 private:
  LineMetrics& metrics_;
  std::string label_;
  WallClock& wallClock_;
  std::function<void()> changed_;
};

// The figures kept in a file, rewritten whole (ReplaceFileWhole) each time it
// is told; the first error is kept for the run's end to tell.
class MetricsFile {
 public:
  explicit MetricsFile(std::string path) : path_(std::move(path)) {}
  LineMetrics& metrics() { return metrics_; }
  // Writes the file; false when it could not be.
  bool Write();
  const std::string& FirstError() const { return firstError_; }

 private:
  std::string path_;
  LineMetrics metrics_;
  std::string firstError_;
};

// The file of a single box's figures, made before the observer that tells it.
struct MetricsFileOfBox {
  explicit MetricsFileOfBox(std::string path) : file(std::move(path)) {}
  MetricsFile file;
};

// The observer of a single box's runs (the self-test's --metrics): the
// figures under `label`, written to the file at every change.
class MetricsOfBox : private MetricsFileOfBox, public MetricsObserver {
 public:
  MetricsOfBox(const std::string& path, const std::string& label, WallClock& wallClock);
  MetricsFile& File() { return file; }
};

}  // namespace qz
