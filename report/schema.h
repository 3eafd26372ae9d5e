// SPDX-License-Identifier: GPL-2.0-or-later
// The words of the report's records that stand for the engine's outcomes:
// one table each, which the writer (report.cpp) and the reader (summary.cpp)
// both take, so that the two cannot drift apart.
#pragma once
#include <optional>
#include <string_view>

#include "selftest/diagnosis.h"
#include "selftest/engine.h"

namespace qz::schema {

template <typename Enum>
struct Word {
  Enum value;
  std::string_view text;
};

// "mode" of a start record.
inline constexpr Word<SelfTestMode> kModes[] = {{SelfTestMode::Single, "single"}, {SelfTestMode::Loop, "loop"}};
// "result" of a step and a pass record.
inline constexpr Word<StepOutcome> kStepResults[] = {
    {StepOutcome::Ok, "ok"}, {StepOutcome::Bad, "bad"}, {StepOutcome::Void, "void"}, {StepOutcome::Lost, "lost"}};
// "result" of an end record, but for the attempt on which no box answered.
inline constexpr Word<RunOutcome> kRunResults[] = {{RunOutcome::Pass, "pass"},
                                                   {RunOutcome::Fail, "fail"},
                                                   {RunOutcome::Void, "void"},
                                                   {RunOutcome::Interrupted, "interrupted"},
                                                   {RunOutcome::Lost, "lost"}};
// "ended_by" of an end record: which bound ended the run.
inline constexpr Word<RunEndedBy> kEndedBy[] = {{RunEndedBy::Passes, "passes"},
                                                {RunEndedBy::Duration, "duration"},
                                                {RunEndedBy::Key, "key"},
                                                {RunEndedBy::Failure, "failure"},
                                                {RunEndedBy::Signal, "signal"}};
// "result" of the end record of an attempt on which no box answered.
inline constexpr std::string_view kNoAnswer = "no-answer";
// "event" of the record a diagnose pass adds after its end record, and its "result".
inline constexpr std::string_view kDiagnosisEvent = "diagnosis";
inline constexpr Word<Diagnosis::Kind> kDiagnosisResults[] = {{Diagnosis::Kind::NoFault, "no-fault"},
                                                              {Diagnosis::Kind::Single, "single"},
                                                              {Diagnosis::Kind::Pair, "pair"},
                                                              {Diagnosis::Kind::Nearest, "nearest"}};
// "result" of the end record of an attempt on a machine too fast for the
// delay calibration: no step ran, as no wait could be trusted.
inline constexpr std::string_view kTooFast = "too-fast";
// The record of --probe, of no run ("event"), and its "result" when a box
// answered (kNoAnswer when none did). Readers of runs pass it by.
inline constexpr std::string_view kProbeEvent = "probe";
inline constexpr std::string_view kProbeAnswer = "answer";

template <typename Enum, size_t N>
constexpr std::string_view TextOf(const Word<Enum> (&words)[N], Enum value) {
  for (const Word<Enum>& w : words) {
    if (w.value == value) return w.text;
  }
  return words[N - 1].text;
}

template <typename Enum, size_t N>
constexpr std::optional<Enum> ValueOf(const Word<Enum> (&words)[N], std::string_view text) {
  for (const Word<Enum>& w : words) {
    if (w.text == text) return w.value;
  }
  return std::nullopt;
}

}  // namespace qz::schema
