// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/record_events.h"

#include <optional>

#include "report/json_record.h"
#include "report/schema.h"

namespace qz {

namespace {

std::string_view TextOf(const JsonRecord& r, std::string_view name) {
  const JsonValue* v = r.Find(name);
  return v != nullptr && v->kind == JsonValue::Kind::String ? v->text : std::string_view();
}

double NumberOf(const JsonRecord& r, std::string_view name) {
  const JsonValue* v = r.Find(name);
  return v != nullptr && v->kind == JsonValue::Kind::Number ? v->number : 0;
}

}  // namespace

void RecordEvents::Take(std::string_view line) {
  JsonRecord r;
  if (!ParseJsonRecord(line, &r, nullptr)) return;
  const std::string_view event = TextOf(r, "event");
  if (event == "start") {
    runOpen_ = true;
    pass_ = 0;
    events_.RunStarted(schema::ValueOf(schema::kModes, TextOf(r, "mode")).value_or(SelfTestMode::Single));
  } else if (event == "step" && runOpen_) {
    StepEnd end;
    end.pass = static_cast<uint32_t>(NumberOf(r, "pass"));
    end.step = static_cast<int>(NumberOf(r, "step"));
    end.outcome = schema::ValueOf(schema::kStepResults, TextOf(r, "result")).value_or(StepOutcome::Void);
    end.pin = static_cast<StepResult>(NumberOf(r, "pin"));
    if (end.pass != pass_) {
      pass_ = end.pass;
      events_.PassStarted(pass_);
    }
    events_.StepStarted(end.pass, end.step);
    events_.StepEnded(end);
  } else if (event == "pass" && runOpen_) {
    const auto pass = static_cast<uint32_t>(NumberOf(r, "pass"));
    events_.PassEnded(pass, schema::ValueOf(schema::kStepResults, TextOf(r, "result")).value_or(StepOutcome::Void));
  } else if (event == "end" && runOpen_) {
    runOpen_ = false;
    const std::string_view result = TextOf(r, "result");
    if (result == schema::kNoAnswer) {
      if (noAnswer_) noAnswer_();
      return;
    }
    RunEnd end;
    end.outcome = schema::ValueOf(schema::kRunResults, result).value_or(RunOutcome::Interrupted);
    end.passes = static_cast<uint32_t>(NumberOf(r, "passes"));
    events_.RunEnded(end);
  }
}

}  // namespace qz
