// SPDX-License-Identifier: GPL-2.0-or-later
// The report of self-test runs: JSON Lines, one object per line, each line
// appended whole and on the disk before the run goes on (a sink that writes
// behind has it there by the end of the wait that follows; the end record
// before the run's result).
//
//   {"event":"start","time":T,"run":R,"schema":2,"version":V,"backend":B,"address":"0x278","variant":1,
//    "mode":"single"|"loop","priority":"fifo:10"|"nice:-20"|"normal","slice_us":100|0,
//    "device":"/dev/parport0"|"direct:0x378"|"sim","host":H,"label":L,"diagnose":true}
//    (B the backend's name in the table of app/port_backends.cpp, the device as it
//    names it; device, host and label only when known: label is that of --label;
//    then "meta":{"operator":"Ann",...} with the keys of --meta in order, when given)
//   {"event":"step","time":T,"run":R,"pass":1,"step":3,"name":"GND pins test","result":"ok"|"bad"|"void"|"lost",
//    "pin":20|null}
//    a failing step adds what it saw: "register":"0xE2","expected":"0xF7","read":"0xFF","suspects":[20]
//   {"event":"pass","time":T,"run":R,"pass":1,"result":"ok"|"bad"|"void"|"lost","seconds":7.52}
//   {"event":"end","time":T,"run":R,"result":"pass"|"fail"|"void"|"interrupted"|"lost","passes":3,"seconds":22.6,
//    "ended_by":"passes"|"duration"|"key"|"failure"|"signal"}
//    a lost run (the box stopped answering) adds "reason":"..." before ended_by;
//    ended_by: the bound that ended the run (a lost run's is "failure");
//    reports before it lack the field
//   {"event":"end","time":T,"run":R,"result":"no-answer"|"too-fast","passes":0,"seconds":0,"reason":"..."}
//    an attempt on which no box answered, or whose delays could not be
//    calibrated: its start record, then this
//   {"event":"probe","time":T,"run":R,"schema":2,"version":V,"backend":B,"address":"0x278","variant":1,
//    "result":"answer"|"no-answer"|"too-fast","device":D,"host":H,"label":L,"meta":{...},"reason":"..."}
//    qzcheck --probe: a record of its own, no run; reason only when no box answered
//   {"event":"diagnosis","time":T,"run":R,"result":"no-fault"|"single"|"pair"|"nearest",
//    "candidates":[{"fault":"stuck-low=17","words":"pin 17 reads low ...","explains":true,
//    "unexplained":0,"added":0}],"mismatches":[{"step":1,"pin":17,"register":"0xE2",
//    "expected":"0x01","read":"0x00"}]}
//    after the end record of a --diagnose run that was neither void nor lost:
//    the faults that explain its mismatches (a pair's as "a + b"), and the mismatches
//
// Times are ISO 8601 UTC with milliseconds; seconds count from the start of
// the pass or of the run; R is the run's id (NewRunId), the same in every
// record of one run.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/host/run_id.h"
#include "report/schema.h"
#include "selftest/diagnosis.h"
#include "selftest/engine.h"

namespace qz {

class LineSink;
class Link;
class WallClock;

// "2024-03-05T07:08:09.012Z" for milliseconds since 1970-01-01 UTC.
std::string Iso8601Utc(int64_t unixMillis);
// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);
// Seconds with at most three decimals, trailing zeros left out ("7.52", "3").
std::string JsonSeconds(double seconds);

// The fields of the start record that the program knows beforehand.
struct ReportSource {
  std::string version;
  std::string backend;                           // the backend's name ("ppdev", "direct", "sim", ...)
  std::string priority = "normal";               // the scheduling the runs have: "fifo:10", "nice:-20", "normal"
  long sliceUs = 0;                              // the fair scheduler's short slice they have, 0 for the kernel's own
  std::string host = {};                         // the machine's name; empty: left out
  std::string label = {};                        // --label: the box's serial number, a station; empty: left out
  std::map<std::string, std::string> meta = {};  // --meta: "meta":{KEY:VALUE,...}; empty: left out
  bool diagnose = false;                         // --diagnose: "diagnose":true, a diagnosis record may follow the end
};

// What opens every record of a run: its time and the run's id.
struct RecordHead {
  std::string_view time;
  std::string_view run;
};

// The records, each a whole line with its line end.
// `device`: the port as the backend reached it; empty: left out.
std::string StartRecord(RecordHead head, const ReportSource& source, uint16_t address, int variant, SelfTestMode mode,
                        std::string_view device = {});
std::string StepRecord(RecordHead head, const StepEnd& end);
std::string PassRecord(RecordHead head, uint32_t pass, StepOutcome outcome, double seconds);
std::string EndRecord(RecordHead head, const RunEnd& end, double seconds);
// The diagnosis of a --diagnose run, after its end record.
std::string DiagnosisRecord(RecordHead head, const Diagnosis& diagnosis);
// The end of an attempt on which no box answered (or, `result` kTooFast,
// whose delays could not be calibrated), with the reason.
std::string NoAnswerRecord(RecordHead head, std::string_view reason, std::string_view result = schema::kNoAnswer);
// The record of --probe: whether a box answered (`reason` empty) or why not
// (`result` kNoAnswer, or kTooFast when the delays could not be calibrated).
std::string ProbeRecord(RecordHead head, const ReportSource& source, uint16_t address, int variant,
                        std::string_view device, std::string_view reason, std::string_view result = schema::kNoAnswer);
// What an attempt on which no box answered leaves in `sink`: its start record
// (`device` empty when no port was reached) and its end with the reason, on
// the disk when it returns. False, with one line in *error, when they are not.
bool WriteNoAnswer(LineSink& sink, RecordHead head, const ReportSource& source, uint16_t address, int variant,
                   SelfTestMode mode, std::string_view device, std::string_view reason, std::string* error,
                   std::string_view result = schema::kNoAnswer);

// Turns the events of runs into records in a sink: the time of day from the
// wall clock, the seconds from the link's clock, the address and variant of
// the programmer on the link as the run starts, a new id from `newRunId` for
// each run.
class RunReport : public SelfTestEvents {
 public:
  RunReport(LineSink& sink, ReportSource source, const Link& link, WallClock& wallClock,
            std::function<std::string()> newRunId = NewRunId)
      : sink_(sink), source_(std::move(source)), link_(link), wallClock_(wallClock), newRunId_(std::move(newRunId)) {}

  // Told the first line that cannot be written (one error line, no line end).
  void OnError(std::function<void(const std::string&)> handler) { onError_ = std::move(handler); }
  // True once a line could not be written.
  bool Failed() const { return failed_; }

  void RunStarted(SelfTestMode mode) override;
  void PassStarted(uint32_t pass) override;
  void StepEnded(const StepEnd& end) override;
  void PassEnded(uint32_t pass, StepOutcome outcome) override;
  void RunEnded(const RunEnd& end) override;
  // An attempt on which no box answered (or, `result` kTooFast, whose delays
  // could not be calibrated): its start record and an end record with the
  // reason, on the disk when it returns.
  void NoAnswer(SelfTestMode mode, const std::string& reason, std::string_view result = schema::kNoAnswer);
  // The record of --probe (`reason` empty: a box answered; else `result`
  // says how none did, as ProbeRecord's), on the disk when it returns.
  void Probe(const std::string& reason, std::string_view result = schema::kNoAnswer);
  // The diagnosis of the run that ended last, on the disk when it returns.
  void Diagnosed(const Diagnosis& diagnosis);

 private:
  std::string Now() const;
  double SecondsSince(uint64_t passes) const;
  void Write(const std::string& line);
  void Failure(const std::string& error);

  LineSink& sink_;
  ReportSource source_;
  const Link& link_;
  WallClock& wallClock_;
  std::function<std::string()> newRunId_;
  std::string run_;  // the id of the run in progress, or of the last one
  std::function<void(const std::string&)> onError_;
  bool failed_ = false;
  uint64_t runStart_ = 0;   // clock passes
  uint64_t passStart_ = 0;  // clock passes
};

}  // namespace qz
