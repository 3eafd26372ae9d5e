// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/metrics.h"

#include <utility>

#include "platform/host/replace_file.h"
#include "platform/host/wall_clock.h"
#include "report/schema.h"

namespace qz {

namespace {

// A label's value as the exposition format quotes it: backslash, double quote and line end escaped.
std::string Quoted(std::string_view value) {
  // Other bytes pass unchanged, so UTF-8 labels survive. The value a"b comes out as "a\"b", outer
  // quotes included.
  std::string out = "\"";
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Family {
  std::string_view name, type, help;
};

constexpr Family kRuns = {"qzcheck_runs_total", "counter", "Self-test runs ended, by box label and result."};
constexpr Family kPasses = {"qzcheck_passes_total", "counter", "Self-test passes ended, by box label and result."};
constexpr Family kByStep = {"qzcheck_failing_passes_by_step_total", "counter",
                            "Failing self-test passes, by box label and the step that failed."};
constexpr Family kByPin = {"qzcheck_failing_passes_by_pin_total", "counter",
                           "Failing self-test passes, by box label and the socket pin that failed."};
constexpr Family kInProgress = {"qzcheck_run_in_progress", "gauge", "1 while a self-test run of the box is under way."};
constexpr Family kLastEnd = {"qzcheck_last_run_end_timestamp_seconds", "gauge",
                             "When the box's last self-test run ended, in seconds since 1970 (UTC)."};

// Written once per family, even when no sample follows. The help text goes out unescaped, so it
// must hold no backslash or line end.
void Head(std::string& out, const Family& f) {
  out += "# HELP " + std::string(f.name) + " " + std::string(f.help) + "\n";
  out += "# TYPE " + std::string(f.name) + " " + std::string(f.type) + "\n";
}

// `labels` must come already quoted. A line reads:
// qzcheck_failing_passes_by_pin_total{label="A",pin="7"} 2
void Sample(std::string& out, const Family& f, const std::string& labels, const std::string& value) {
  out += std::string(f.name) + "{" + labels + "} " + value + "\n";
}

}  // namespace

// operator[] adds a box only when the label is new, so a repeated call leaves its counts alone.
void LineMetrics::Know(const std::string& label) { boxes_[label]; }

void LineMetrics::RunStarted(const std::string& label) { boxes_[label].inProgress = true; }

void LineMetrics::PassEnded(const std::string& label, StepOutcome outcome) {
  // A result not seen before starts at 0, so its sample first appears with the value 1.
  ++boxes_[label].passes[std::string(schema::TextOf(schema::kStepResults, outcome))];
}

void LineMetrics::StepFailed(const std::string& label, int step, int pin) {
  Box& box = boxes_[label];
  ++box.failingSteps[step];
  // With step 3 and pin 14 both maps count one; with pin 0 only the step does.
  if (pin > 0) ++box.failingPins[pin];
}

// Needs no RunStarted before it, which NoAnswer relies on: the box is added when new, and the run
// counts either way.
void LineMetrics::RunEnded(const std::string& label, std::string_view result, int64_t unixMillis) {
  Box& box = boxes_[label];
  ++box.runs[std::string(result)];
  box.inProgress = false;
  box.lastEndMillis = unixMillis;
}

bool LineMetrics::InProgress(const std::string& label) const {
  // find and not operator[], so that asking about an unknown label adds no box.
  const auto it = boxes_.find(label);
  return it != boxes_.end() && it->second.inProgress;
}

// The format wants a family's samples together under its head, hence one pass over the boxes per
// family. The maps are sorted, so equal figures give equal text.
std::string LineMetrics::Exposition() const {
  std::string out;
  auto label = [](const std::string& box) { return "label=" + Quoted(box); };
  Head(out, kRuns);
  for (const auto& [name, box] : boxes_) {
    for (const auto& [result, n] : box.runs)
      Sample(out, kRuns, label(name) + ",result=" + Quoted(result), std::to_string(n));
  }
  Head(out, kPasses);
  for (const auto& [name, box] : boxes_) {
    for (const auto& [result, n] : box.passes) {
      Sample(out, kPasses, label(name) + ",result=" + Quoted(result), std::to_string(n));
    }
  }
  Head(out, kByStep);
  for (const auto& [name, box] : boxes_) {
    for (const auto& [step, n] : box.failingSteps) {
      Sample(out, kByStep, label(name) + ",step=" + Quoted(std::to_string(step)), std::to_string(n));
    }
  }
  Head(out, kByPin);
  for (const auto& [name, box] : boxes_) {
    for (const auto& [pin, n] : box.failingPins) {
      Sample(out, kByPin, label(name) + ",pin=" + Quoted(std::to_string(pin)), std::to_string(n));
    }
  }
  Head(out, kInProgress);
  for (const auto& [name, box] : boxes_) Sample(out, kInProgress, label(name), box.inProgress ? "1" : "0");
  Head(out, kLastEnd);
  for (const auto& [name, box] : boxes_) {
    // Besides leaving out boxes with no ended run, this keeps negative values from the arithmetic
    // below.
    if (box.lastEndMillis < 0) continue;
    const int64_t ms = box.lastEndMillis;
    std::string millis = std::to_string(ms % 1000);
    // Pads to three digits: 5007 ms gives 5 and "7", which becomes "007", so the sample reads
    // 5.007 and not 5.7. The remainder has at most three digits, so the count cannot wrap.
    millis.insert(0, 3 - millis.size(), '0');
    Sample(out, kLastEnd, label(name), std::to_string(ms / 1000) + "." + millis);
  }
  return out;
}

MetricsObserver::MetricsObserver(LineMetrics& metrics, std::string label, WallClock& wallClock,
                                 std::function<void()> changed)
    : metrics_(metrics), label_(std::move(label)), wallClock_(wallClock), changed_(std::move(changed)) {
  // Uses the member, since the parameter has been moved from. changed_ is not called here, so the
  // file is first written at the first event.
  metrics_.Know(label_);
}

void MetricsObserver::RunStarted(SelfTestMode) {
  metrics_.RunStarted(label_);
  changed_();
}

void MetricsObserver::StepEnded(const StepEnd& end) {
  // Does not call changed_: the count waits in memory for the next event that does, such as the
  // end of the pass.
  if (end.outcome == StepOutcome::Bad) metrics_.StepFailed(label_, end.step, end.pin);
}

void MetricsObserver::PassEnded(uint32_t, StepOutcome outcome) {
  metrics_.PassEnded(label_, outcome);
  changed_();
}

void MetricsObserver::RunEnded(const RunEnd& end) {
  // The figures must be updated before changed_ runs, since that is what writes them out.
  metrics_.RunEnded(label_, schema::TextOf(schema::kRunResults, end.outcome), wallClock_.UnixMillis());
  changed_();
}

void MetricsObserver::NoAnswer() {
  // Counts as a run ended, so it moves the last end time too.
  metrics_.RunEnded(label_, schema::kNoAnswer, wallClock_.UnixMillis());
  changed_();
}

bool MetricsFile::Write() {
  std::string error;
  if (ReplaceFileWhole(path_, metrics_.Exposition(), &error)) return true;
  // Later errors do not replace the first, and a later success does not clear it.
  if (firstError_.empty()) firstError_ = error;
  return false;
}

// The file's base is listed first and so built first, which file.metrics() needs. The lambda holds
// `this` and the observer refers into `file`, so the object must stay where it was built. Write's
// result is dropped here; FirstError keeps the failure.
MetricsOfBox::MetricsOfBox(const std::string& path, const std::string& label, WallClock& wallClock)
    : MetricsFileOfBox(path), MetricsObserver(file.metrics(), label, wallClock, [this] { file.Write(); }) {}

}  // namespace qz
