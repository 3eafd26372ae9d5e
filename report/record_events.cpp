// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/record_events.h"

#include <optional>

#include "report/json_record.h"
#include "report/schema.h"

namespace qz {

namespace {

// Reads a report back line by line and replays it as calls on every observer. A start record opens
// a run, and step, pass and end records count only while one is open, so a reader joining midway
// stays silent until the next start. Reports hold no record for the beginning of a pass, so it is
// inferred from the pass number changing between steps, with pass_ remembering the last one told.
std::string_view TextOf(const JsonRecord& r, std::string_view name) {
  const JsonValue* v = r.Find(name);
  return v != nullptr && v->kind == JsonValue::Kind::String ? v->text : std::string_view();
}

// A missing field and one of another kind, such as the null pin of a step that did not fail, both
// give 0.
double NumberOf(const JsonRecord& r, std::string_view name) {
  const JsonValue* v = r.Find(name);
  return v != nullptr && v->kind == JsonValue::Kind::Number ? v->number : 0;
}

// "0xE2" as a byte; nothing for another text.
std::optional<uint8_t> HexByteOf(std::string_view text) {
  if (text.size() != 4 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  unsigned value = 0;
  // Each digit shifts the value so far up by four bits: "0xE2" gives 14, then 14 * 16 + 2 = 226.
  for (const char c : text.substr(2)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

void RecordEvents::Take(std::string_view line) {
  JsonRecord r;
  if (!ParseJsonRecord(line, &r, nullptr)) return;
  const std::string_view event = TextOf(r, "event");
  if (event == "start") {
    runOpen_ = true;
    // Passes count from 1, so 0 makes the first step of the new run announce its pass, even if the
    // last run also stopped in pass 1.
    pass_ = 0;
    device_ = std::string(TextOf(r, "device"));
    const SelfTestMode mode = schema::ValueOf(schema::kModes, TextOf(r, "mode")).value_or(SelfTestMode::Single);
    Tell([&](SelfTestEvents& e) { e.RunStarted(mode); });
  } else if (event == "step" && runOpen_) {
    StepEnd end;
    end.pass = static_cast<uint32_t>(NumberOf(r, "pass"));
    end.step = static_cast<int>(NumberOf(r, "step"));
    end.outcome = schema::ValueOf(schema::kStepResults, TextOf(r, "result")).value_or(StepOutcome::Void);
    end.pin = static_cast<StepResult>(NumberOf(r, "pin"));
    const auto reg = HexByteOf(TextOf(r, "register"));
    const auto expected = HexByteOf(TextOf(r, "expected"));
    const auto read = HexByteOf(TextOf(r, "read"));
    // Evidence is recorded only when all three bytes parsed; a failing step without them is still
    // told, with its evidence left as constructed.
    if (end.outcome == StepOutcome::Bad && reg && expected && read) {
      end.evidence.Record(StepEvidence::Check::Recorded, static_cast<uint16_t>(end.pin), *reg, *expected, *read);
    }
    // This must come before the step is told, so that observers hear of the pass first.
    if (end.pass != pass_) {
      pass_ = end.pass;
      Tell([&](SelfTestEvents& e) { e.PassStarted(pass_); });
    }
    Tell([&](SelfTestEvents& e) {
      e.StepStarted(end.pass, end.step);
      e.StepEnded(end);
    });
  } else if (event == "pass" && runOpen_) {
    const auto pass = static_cast<uint32_t>(NumberOf(r, "pass"));
    const StepOutcome outcome = schema::ValueOf(schema::kStepResults, TextOf(r, "result")).value_or(StepOutcome::Void);
    Tell([&](SelfTestEvents& e) { e.PassEnded(pass, outcome); });
  } else if (event == "end" && runOpen_) {
    runOpen_ = false;
    const std::string_view result = TextOf(r, "result");
    // An attempt without an answer goes to its own callback, and the observers get no RunEnded for
    // it.
    if (result == schema::kNoAnswer) {
      if (noAnswer_) noAnswer_();
      return;
    }
    RunEnd end;
    end.outcome = schema::ValueOf(schema::kRunResults, result).value_or(RunOutcome::Interrupted);
    end.passes = static_cast<uint32_t>(NumberOf(r, "passes"));
    Tell([&](SelfTestEvents& e) { e.RunEnded(end); });
  }
}

}  // namespace qz
