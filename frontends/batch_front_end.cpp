// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/batch_front_end.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/host/clock.h"
#include "platform/terminal/output_stream.h"
#include "selftest/evidence.h"
#include "selftest/pin_picture.h"
#include "selftest/sequence.h"

namespace qz {

namespace {

// Takes the progress line away: back to column 0, erase to the line's end.
constexpr const char* kClearLine = "\r\x1b[K";

// PrescribedUnits times this gives the expected length of a pass in seconds.
constexpr double kUnitSeconds = kPassesPerUnit * kSecondsPerPass;

// Steps count from 1 and the table from 0, so step 3 reads entry 2. A step of 0 must not get here.
const char* StepName(const StepEnd& end) { return SelfTestSequence[end.step - 1].name; }

// "step 3 (GND pins test), pin 20", with the pass in a loop.
std::string Where(SelfTestMode mode, const StepEnd& end) {
  std::string where = mode == SelfTestMode::Loop ? "pass " + std::to_string(end.pass) + ", " : "";
  where += "step " + std::to_string(end.step) + " (" + StepName(end) + ")";
  // A lost box has no pin to charge, so the text ends with the step.
  if (end.outcome == StepOutcome::Lost) return where;
  if (end.outcome != StepOutcome::Bad) return where + ", timing disturbed";
  where += ", pin " + std::to_string(end.pin);
  const std::vector<int> suspects = SuspectPins(end.evidence);
  if (!suspects.empty())
    where += (suspects.size() == 1 ? "; suspect pin " : "; suspect pins ") + PinListWords(suspects);
  return where;
}

// The pins a failure counts at: its suspects, else the pin it charges.
std::vector<int> Blamed(const StepEnd& failed) {
  std::vector<int> pins = SuspectPins(failed.evidence);
  // A charged pin outside the socket's range is dropped, so a failure may count at no pin at all.
  if (pins.empty() && failed.pin >= 1 && failed.pin <= kSocketPins) pins.push_back(failed.pin);
  return pins;
}

// "step 3", "steps 1 and 10".
std::string StepsText(uint32_t steps) {
  std::vector<int> list;
  for (int s = 1; s <= kSelfTestSteps; ++s) {
    // Bit s - 1 stands for step s: the mask 0x201 gives steps 1 and 10.
    if ((steps & (1u << (s - 1))) != 0) list.push_back(s);
  }
  return (list.size() == 1 ? "step " : "steps ") + PinListWords(list);
}

}  // namespace

std::string StepLine(const StepEnd& end) { return SelfTestSequence[end.step - 1].caption + StepResultText(end); }

std::string Duration(double seconds) {
  // Rounds before the range is chosen, so that 59.96 becomes "1 min 0 s" and not "60.0 s".
  const double tenths = std::round(seconds * 10) / 10;
  char buf[48];
  if (tenths < 60) {
    std::snprintf(buf, sizeof buf, "%.1f s", tenths < 0 ? 0.0 : tenths);
    return buf;
  }
  const auto whole = static_cast<long long>(std::llround(seconds));
  if (whole < 3600) {
    std::snprintf(buf, sizeof buf, "%lld min %lld s", whole / 60, whole % 60);
  } else {
    // From an hour on the seconds are dropped: 3725 gives "1 h 2 min".
    std::snprintf(buf, sizeof buf, "%lld h %lld min", whole / 3600, whole % 3600 / 60);
  }
  return buf;
}

std::string ClockTime(double seconds) {
  // Cuts fractions off instead of rounding, so a second shows only once it has passed: 125.9 gives
  // "2:05" and 3725 gives "1:02:05". Negative times show as 0:00.
  const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
  char buf[48];
  if (whole < 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", whole / 60, whole % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", whole / 3600, whole % 3600 / 60, whole % 60);
  }
  return buf;
}

void FailureTally::Add(const StepEnd& failed) {
  // Counts the failure once, while each of its blamed pins counts it below, so the pin counts can
  // add up to more than the failures.
  ++failures_;
  for (const int pin : Blamed(failed)) {
    ++byPin_[pin];
    // The range check keeps the shift count valid; the mask gathers every step in which the pin
    // was blamed.
    if (failed.step >= 1 && failed.step <= kSelfTestSteps) steps_[pin] |= 1u << (failed.step - 1);
  }
}

std::string FailureTally::Text() const {
  std::vector<int> pins;
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    if (byPin_[pin] > 0) pins.push_back(pin);
  }
  // Most failures first. The sort is stable, so equal counts stay in pin order: pin 4 with 2, pin
  // 9 with 5 and pin 12 with 2 come out as 9, 4, 12.
  std::stable_sort(pins.begin(), pins.end(), [this](int a, int b) { return byPin_[a] > byPin_[b]; });
  constexpr size_t kShown = 3;
  std::string text;
  for (size_t i = 0; i < pins.size() && i < kShown; ++i) {
    if (i > 0) text += ", ";
    text += "pin " + std::to_string(pins[i]) + " in " + std::to_string(byPin_[pins[i]]) + " (" +
            StepsText(steps_[pins[i]]) + ")";
  }
  // With five pins blamed, three are named and the text ends in ", and 2 more pins".
  if (pins.size() > kShown)
    text += ", and " + Count(static_cast<uint32_t>(pins.size() - kShown), "more pin", "more pins");
  return text;
}

std::string EvidenceLine(const StepEnd& end) {
  if (end.outcome != StepOutcome::Bad || !end.evidence.Known()) return "";
  return "  " + EvidenceText(end.evidence);
}

std::string ResultLine(SelfTestMode mode, const RunEnd& end, int stepsOk, double seconds,
                       const FailureTally* keptGoing) {
  const bool loop = mode == SelfTestMode::Loop;
  const std::string passed = loop ? Count(end.passes, "pass", "passes") + " OK in " + Duration(seconds)
                                  : Count(static_cast<uint32_t>(stepsOk), "step", "steps") + " OK";
  // Only a loop told to keep going, with a failed pass, gets the summary of counts. Void and Lost
  // still go to the switch, since they must name the step where the run ended.
  if (loop && keptGoing != nullptr && end.failedPasses > 0 &&
      (end.outcome == RunOutcome::Fail || end.outcome == RunOutcome::Interrupted)) {
    // end.passes holds only the good passes: 7 good and 3 failed give "3 of 10 passes failed".
    const uint32_t ran = end.passes + end.failedPasses;
    std::string line = std::to_string(end.failedPasses) + " of " + Count(ran, "pass", "passes") + " failed";
    if (end.outcome == RunOutcome::Interrupted) line += " in " + Duration(seconds);
    if (!keptGoing->Empty()) line += "; " + keptGoing->Text();
    return (end.outcome == RunOutcome::Fail ? "FAIL: " : "STOPPED: ") + line;
  }
  switch (end.outcome) {
    case RunOutcome::Pass:
      return "PASS: " + passed;
    case RunOutcome::Fail:
      return "FAIL: " + Where(mode, end.failed);
    case RunOutcome::Void:
      return "VOID: " + Where(mode, end.failed);
    case RunOutcome::Interrupted:
      return "STOPPED: " + passed;
    case RunOutcome::Lost:
      return "LOST: " + Where(mode, end.failed) + ": the box stopped answering, nothing is charged to it; " +
             end.reason;
  }
  return "";
}

std::string ProgressText(SelfTestMode mode, uint32_t passesAsked, uint32_t pass, int step, double elapsed,
                         double expected) {
  std::string text;
  if (mode == SelfTestMode::Loop) {
    text = "pass " + std::to_string(pass);
    // No total is shown when 0 passes were asked for, which stands for a loop without a set end.
    if (passesAsked != 0) text += "/" + std::to_string(passesAsked);
    text += "  ";
  }
  text += "step " + std::to_string(step) + "/" + std::to_string(kSelfTestSteps);
  return text + "  elapsed " + ClockTime(elapsed) + "  expected " + ClockTime(expected);
}

int BatchExitStatus(const RunEnd& end) {
  switch (end.outcome) {
    case RunOutcome::Pass:
      return 0;
    case RunOutcome::Fail:
      return 1;
    case RunOutcome::Void:
      return 4;
    case RunOutcome::Interrupted:
      // The shell's convention for a program ended by a signal: SIGINT, signal 2, gives 130.
      return 128 + end.signal;
    case RunOutcome::Lost:
      return 3;
  }
  return 1;
}

BatchFrontEnd::BatchFrontEnd(const RunSettings& settings, OutputStream& out, OutputStream& err, Clock& clock)
    : settings_(settings), out_(out), err_(err), clock_(clock), terminal_(out.CanEraseLine()) {}

double BatchFrontEnd::Elapsed() const {
  const uint64_t now = clock_.NowPasses();
  // The difference is unsigned and would wrap to a huge time if the clock stood before start_.
  return now > start_ ? static_cast<double>(now - start_) * kSecondsPerPass : 0.0;
}

std::string BatchFrontEnd::Progress() const {
  const double pass = PrescribedUnits(settings_.mode) * kUnitSeconds;
  double expected = pass;
  // Without a set number of passes, the expected time reaches to the end of the current pass: in
  // pass 3 it is three passes long.
  if (settings_.mode == SelfTestMode::Loop) expected = pass * (settings_.passes != 0 ? settings_.passes : pass_);
  std::string text = ProgressText(settings_.mode, settings_.passes, pass_, step_, Elapsed(), expected);
  // Cut to the terminal's width as it is now, short of its last column: a
  // line that wrapped could no longer be taken back.
  const int columns = out_.Columns();
  if (columns > 1 && text.size() >= static_cast<size_t>(columns)) text.resize(static_cast<size_t>(columns - 1));
  return text;
}

// Writes whole lines above the progress line. shown_ holds the progress text now on the terminal
// and is empty when there is none. Erasing, lines and new progress go out in one write. Lines must
// end in a newline, or the progress would be appended to them.
void BatchFrontEnd::Emit(const std::string& lines) {
  std::string bytes;
  if (!shown_.empty()) bytes = kClearLine;
  shown_.clear();
  bytes += lines;
  if (terminal_ && running_ && step_ != 0) {
    shown_ = Progress();
    bytes += shown_;
  }
  if (!bytes.empty()) out_.Write(bytes);
}

void BatchFrontEnd::RefreshProgress() {
  if (!terminal_ || !running_ || step_ == 0) return;
  std::string text = Progress();
  // Skips the write when the text has not changed, so frequent calls cost no output.
  if (text == shown_) return;
  shown_ = std::move(text);
  // Overwrites the old text in place and erases only what is left of a longer one, so the line is
  // not blanked first.
  out_.Write("\r" + shown_ + "\x1b[K");
}

void BatchFrontEnd::Error(const std::string& line) {
  // The progress line is taken off out_ before the message goes to err_, so that they do not mix
  // on one terminal. With shown_ empty, the next RefreshProgress or Emit draws it again.
  if (!shown_.empty()) out_.Write(kClearLine);
  shown_.clear();
  err_.Write("qzcheck: " + line + "\n");
}

void BatchFrontEnd::RunStarted(SelfTestMode) {
  start_ = clock_.NowPasses();
  running_ = true;
  if (!settings_.label.empty()) Emit("Label: " + settings_.label + "\n");
}

// A new pass has no step yet: the line shows it from its first step on.
void BatchFrontEnd::PassStarted(uint32_t pass) {
  pass_ = pass;
  step_ = 0;
}

void BatchFrontEnd::StepStarted(uint32_t, int step) {
  // Set before Emit, which draws the progress from step_; the empty text only redraws the line.
  step_ = step;
  Emit("");
}

void BatchFrontEnd::StepEnded(const StepEnd& end) {
  if (end.outcome == StepOutcome::Ok) ++stepsOk_;
  if (end.outcome == StepOutcome::Bad) tally_.Add(end);
  std::string evidence = EvidenceLine(end);
  if (!evidence.empty()) evidence += "\n";
  // A single run lists every step. A loop lists only the steps that were not OK, with their pass
  // number.
  if (settings_.mode == SelfTestMode::Single) {
    Emit(StepLine(end) + "\n" + evidence);
  } else if (end.outcome != StepOutcome::Ok) {
    Emit("Pass " + std::to_string(end.pass) + ": " + StepLine(end) + "\n" + evidence);
  }
}

void BatchFrontEnd::PassEnded(uint32_t pass, StepOutcome outcome) {
  // The steps that were not OK have already been reported by StepEnded.
  if (outcome != StepOutcome::Ok) return;
  if (settings_.mode == SelfTestMode::Loop) Emit("Pass " + std::to_string(pass) + ": OK\n");
}

void BatchFrontEnd::RunEnded(const RunEnd& end) {
  // Must come before Emit, which then removes the progress line without drawing a new one.
  running_ = false;
  std::string lines;
  const bool keptGoing = settings_.keepGoing && settings_.mode == SelfTestMode::Loop;
  if (!settings_.QuietFailure) {
    // A run that kept going shows the failures of all its passes by pin; otherwise the picture
    // shows the one failed step. QuietFailure leaves out both pictures but not the result line.
    if (keptGoing && !tally_.Empty()) {
      for (const std::string& line : PinCountPicture(tally_.ByPin())) lines += line + "\n";
    } else if (end.outcome == RunOutcome::Fail) {
      for (const std::string& line : PinPicture(end.failed.pin, SuspectPins(end.failed.evidence))) lines += line + "\n";
    }
  }
  // The tally is passed only for a loop that kept going; the null pointer makes ResultLine use its
  // plain form.
  lines += ResultLine(settings_.mode, end, stepsOk_, Elapsed(), keptGoing ? &tally_ : nullptr) + "\n";
  Emit(lines);
}

}  // namespace qz
