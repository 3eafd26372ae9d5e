// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "link/link.h"
#include "platform/host/append_file.h"
#include "platform/host/clock.h"
#include "platform/host/wall_clock.h"
#include "platform/ports/port_io.h"
#include "platform/ports/printer_ports.h"
#include "report/schema.h"
#include "report/summary.h"
#include "selftest/sequence.h"

namespace qz {

namespace {

// Builds each report record as one line of JSON text and, through RunReport, writes the engine's
// events to a sink as such lines. The record functions only compose strings from their arguments;
// RunReport supplies the time, the run's id and the elapsed seconds. RunStarted sets the id and
// start time that later records of the run rely on, so it has to come first. Records that close
// something, such as the end of a run or a diagnosis, also finish the sink.
std::string ModeName(SelfTestMode mode) { return std::string(schema::TextOf(schema::kModes, mode)); }
std::string OutcomeName(StepOutcome outcome) { return std::string(schema::TextOf(schema::kStepResults, outcome)); }
std::string OutcomeName(RunOutcome outcome) { return std::string(schema::TextOf(schema::kRunResults, outcome)); }

// The opening of every record: its event, its time and its run.
std::string Opening(std::string_view event, RecordHead head) {
  // The object is left open here: callers append fields that each begin with a comma, then close
  // it with a brace and a line end.
  return "{\"event\":\"" + std::string(event) + "\",\"time\":" + JsonString(head.time) +
         ",\"run\":" + JsonString(head.run);
}

// ",\"meta\":{...}" of --meta, its keys in order; "" without it.
std::string MetaField(const ReportSource& source) {
  if (source.meta.empty()) return "";
  std::string field = ",\"meta\":{";
  for (const auto& [key, value] : source.meta) {
    // The text ends in '{' only before the first pair, since every pair ends in a quote; so the
    // comma goes between pairs and never in front.
    if (field.back() != '{') field += ',';
    field += JsonString(key) + ":" + JsonString(value);
  }
  return field + "}";
}

}  // namespace

std::string Iso8601Utc(int64_t unixMillis) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds{unixMillis}};
  // Rounding down rather than towards zero keeps the time within the day positive before 1970: -1
  // ms falls on day -1 with 86399999 ms left, giving 1969-12-31T23:59:59.999Z.
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return buf;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned they are copied unchanged, which keeps UTF-8 text whole.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonSeconds(double seconds) {
  // Written as a negation so that NaN, for which every comparison is false, also gives "0", along
  // with zero and negative values.
  if (!(seconds > 0)) return "0";
  char buf[32];
  // The fixed three decimals guarantee a point, at which the stripping of zeros stops at the
  // latest: 7.520 becomes "7.52", while 3.000 becomes "3." and then loses its point as well.
  std::snprintf(buf, sizeof buf, "%.3f", seconds);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string StartRecord(RecordHead head, const ReportSource& source, uint16_t address, int variant, SelfTestMode mode,
                        std::string_view device) {
  std::string record = Opening("start", head) + ",\"schema\":" + std::to_string(kReportSchema) +
                       ",\"version\":" + JsonString(source.version) + ",\"backend\":" + JsonString(source.backend) +
                       ",\"address\":" + JsonString(PortAddressText(address)) +
                       ",\"variant\":" + std::to_string(variant) + ",\"mode\":\"" + ModeName(mode) +
                       "\",\"priority\":" + JsonString(source.priority) +
                       ",\"slice_us\":" + std::to_string(source.sliceUs);
  // Optional fields are left out rather than written empty, so a reader can tell an unknown value
  // by the missing key.
  if (!device.empty()) record += ",\"device\":" + JsonString(device);
  if (!source.host.empty()) record += ",\"host\":" + JsonString(source.host);
  if (!source.label.empty()) record += ",\"label\":" + JsonString(source.label);
  if (source.diagnose) record += ",\"diagnose\":true";
  return record + MetaField(source) + "}\n";
}

std::string StepRecord(RecordHead head, const StepEnd& end) {
  const bool bad = end.outcome == StepOutcome::Bad;
  // The pin is a bare number or the JSON word null, so it goes in without quotes.
  const std::string pin = bad ? std::to_string(end.pin) : "null";
  // Steps count from 1 and the table from 0, so step 3 takes its name from index 2; end.step has
  // to be a valid step number.
  std::string record = Opening("step", head) + ",\"pass\":" + std::to_string(end.pass) +
                       ",\"step\":" + std::to_string(end.step) +
                       ",\"name\":" + JsonString(SelfTestSequence[end.step - 1].name) + ",\"result\":\"" +
                       OutcomeName(end.outcome) + "\",\"pin\":" + pin;
  // A step can be bad without known evidence; its record then ends after the pin.
  if (bad && end.evidence.Known()) {
    const StepEvidence& e = end.evidence;
    record += ",\"register\":\"" + HexByte(e.reg) + "\",\"expected\":\"" + HexByte(e.expected) + "\",\"read\":\"" +
              HexByte(e.read) + "\",\"suspects\":[";
    // The suspects are worked out from the evidence at this point, so a reader with the same
    // register and values can derive them again.
    const std::vector<int> suspects = SuspectPins(e);
    for (size_t i = 0; i < suspects.size(); ++i) {
      if (i > 0) record += ',';
      record += std::to_string(suspects[i]);
    }
    record += "]";
  }
  return record + "}\n";
}

std::string PassRecord(RecordHead head, uint32_t pass, StepOutcome outcome, double seconds) {
  return Opening("pass", head) + ",\"pass\":" + std::to_string(pass) + ",\"result\":\"" + OutcomeName(outcome) +
         "\",\"seconds\":" + JsonSeconds(seconds) + "}\n";
}

std::string EndRecord(RecordHead head, const RunEnd& end, double seconds) {
  // A lost box says why it is taken for gone.
  const std::string reason = end.outcome == RunOutcome::Lost ? ",\"reason\":" + JsonString(end.reason) : "";
  // The reason brings its own leading comma, so an empty one leaves the fields around it correctly
  // joined.
  return Opening("end", head) + ",\"result\":\"" + OutcomeName(end.outcome) +
         "\",\"passes\":" + std::to_string(end.passes) + ",\"seconds\":" + JsonSeconds(seconds) + reason +
         ",\"ended_by\":" + JsonString(schema::TextOf(schema::kEndedBy, end.endedBy)) + "}\n";
}

std::string DiagnosisRecord(RecordHead head, const Diagnosis& d) {
  std::string record = Opening(schema::kDiagnosisEvent, head) + ",\"result\":\"" +
                       std::string(schema::TextOf(schema::kDiagnosisResults, d.kind)) + "\",\"candidates\":[";
  // Candidates keep the order the diagnosis gives them, and an empty list still leaves a valid
  // empty array.
  for (size_t i = 0; i < d.candidates.size(); ++i) {
    const DiagnosisCandidate& c = d.candidates[i];
    if (i > 0) record += ',';
    record += "{\"fault\":" + JsonString(c.option) + ",\"words\":" + JsonString(c.words) +
              ",\"explains\":" + (c.explainsAll ? "true" : "false") +
              ",\"unexplained\":" + std::to_string(c.unexplained) + ",\"added\":" + std::to_string(c.added) + "}";
  }
  record += "],\"mismatches\":[";
  for (size_t i = 0; i < d.mismatches.size(); ++i) {
    const Mismatch& m = d.mismatches[i];
    if (i > 0) record += ',';
    record += "{\"step\":" + std::to_string(m.step) + ",\"pin\":" + std::to_string(m.pin) + ",\"register\":\"" +
              HexByte(m.reg) + "\",\"expected\":\"" + HexByte(m.expected) + "\",\"read\":\"" + HexByte(m.read) + "\"}";
  }
  return record + "]}\n";
}

std::string NoAnswerRecord(RecordHead head, std::string_view reason, std::string_view result) {
  return Opening("end", head) + ",\"result\":" + JsonString(result) +
         ",\"passes\":0,\"seconds\":0,\"reason\":" + JsonString(reason) + "}\n";
}

std::string ProbeRecord(RecordHead head, const ReportSource& source, uint16_t address, int variant,
                        std::string_view device, std::string_view reason, std::string_view result) {
  // An empty reason means a box answered, and `result` is then ignored; otherwise `result` is
  // written and the reason follows as the last field.
  std::string record = Opening(schema::kProbeEvent, head) + ",\"schema\":" + std::to_string(kReportSchema) +
                       ",\"version\":" + JsonString(source.version) + ",\"backend\":" + JsonString(source.backend) +
                       ",\"address\":" + JsonString(PortAddressText(address)) +
                       ",\"variant\":" + std::to_string(variant) +
                       ",\"result\":" + JsonString(reason.empty() ? schema::kProbeAnswer : result);
  if (!device.empty()) record += ",\"device\":" + JsonString(device);
  if (!source.host.empty()) record += ",\"host\":" + JsonString(source.host);
  if (!source.label.empty()) record += ",\"label\":" + JsonString(source.label);
  record += MetaField(source);
  if (!reason.empty()) record += ",\"reason\":" + JsonString(reason);
  return record + "}\n";
}

bool WriteNoAnswer(LineSink& sink, RecordHead head, const ReportSource& source, uint16_t address, int variant,
                   SelfTestMode mode, std::string_view device, std::string_view reason, std::string* error,
                   std::string_view result) {
  // Each step runs only if the one before succeeded, so an end record is never appended after a
  // start record that failed, and *error tells of the first failure.
  return sink.Append(StartRecord(head, source, address, variant, mode, device), error) &&
         sink.Append(NoAnswerRecord(head, reason, result), error) && sink.Finish(error);
}

std::string RunReport::Now() const { return Iso8601Utc(wallClock_.UnixMillis()); }

double RunReport::SecondsSince(uint64_t passes) const {
  const uint64_t now = link_.clock().NowPasses();
  // Both counts are unsigned, so a start later than now would wrap to a huge span; it gives 0
  // instead.
  return now > passes ? static_cast<double>(now - passes) * kSecondsPerPass : 0.0;
}

void RunReport::Write(const std::string& line) {
  std::string error;
  if (!sink_.Append(line, &error)) Failure(error);
}

void RunReport::Failure(const std::string& error) {
  // Only the first failure reaches the handler. Later records are still attempted, but failed_
  // stays set for the life of the report.
  if (!failed_ && onError_) onError_(error);
  failed_ = true;
}

void RunReport::RunStarted(SelfTestMode mode) {
  // The clock is read before the start record is written, so the run's seconds include the time
  // that writing takes.
  runStart_ = link_.clock().NowPasses();
  run_ = newRunId_();
  // RecordHead holds only views, so the time text needs a named local that outlives the building
  // of the record; the other events do the same.
  const std::string now = Now();
  Write(StartRecord({now, run_}, source_, link_.PortBase, link_.BoardVariant, mode,
                    link_.port().DeviceName(link_.PortBase)));
}

// Writes nothing: the start time is kept for the seconds in the record PassEnded writes.
void RunReport::PassStarted(uint32_t) { passStart_ = link_.clock().NowPasses(); }

void RunReport::StepEnded(const StepEnd& end) {
  const std::string now = Now();
  Write(StepRecord({now, run_}, end));
}

void RunReport::PassEnded(uint32_t pass, StepOutcome outcome) {
  const std::string now = Now();
  Write(PassRecord({now, run_}, pass, outcome, SecondsSince(passStart_)));
}

void RunReport::NoAnswer(SelfTestMode mode, const std::string& reason, std::string_view result) {
  // An attempt gets an id of its own, shared by its start and end records, which replaces that of
  // any earlier run.
  run_ = newRunId_();
  const std::string now = Now();
  std::string error;
  if (!WriteNoAnswer(sink_, {now, run_}, source_, link_.PortBase, link_.BoardVariant, mode,
                     link_.port().DeviceName(link_.PortBase), reason, &error, result)) {
    Failure(error);
  }
}

void RunReport::Probe(const std::string& reason, std::string_view result) {
  run_ = newRunId_();
  const std::string now = Now();
  std::string error;
  // The sink is finished only if the append succeeded, so a single error is passed on for the
  // probe.
  if (!sink_.Append(ProbeRecord({now, run_}, source_, link_.PortBase, link_.BoardVariant,
                                link_.port().DeviceName(link_.PortBase), reason, result),
                    &error) ||
      !sink_.Finish(&error)) {
    Failure(error);
  }
}

// Uses the id still held from the run that ended, which ties the diagnosis to it; a new run,
// attempt or probe in between would put another id here.
void RunReport::Diagnosed(const Diagnosis& diagnosis) {
  const std::string now = Now();
  Write(DiagnosisRecord({now, run_}, diagnosis));
  std::string error;
  if (!sink_.Finish(&error)) Failure(error);
}

void RunReport::RunEnded(const RunEnd& end) {
  const std::string now = Now();
  Write(EndRecord({now, run_}, end, SecondsSince(runStart_)));
  // The run's last line is on the disk before its result is shown.
  std::string error;
  // Tried even if the end record could not be written, so that earlier lines still get finished; a
  // second error is not reported again.
  if (!sink_.Finish(&error)) Failure(error);
}

}  // namespace qz
