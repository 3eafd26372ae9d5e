// SPDX-License-Identifier: GPL-2.0-or-later
// The summary of past self-test runs from their reports (qzcheck --summary):
// the records of any number of files read into runs, and the text that sums
// each run and all of them up. Text in, text out: no file, port or terminal.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

// The report schema this program writes in its start records; a start record
// without the field is of schema 1 (qzcheck 1.0.0).
inline constexpr int kReportSchema = 2;

struct ReportText {
  std::string name;  // as the summary names it: "results.jsonl"
  std::string_view text;
};

// A failing step as its record gives it.
struct FailureRecord {
  std::string where;  // "file:line"
  std::string time;
  uint32_t pass = 0;
  int step = 0;
  std::string name;  // the step's name
  int pin = 0;       // the pin charged, 0 when the record names none
  std::vector<int> suspects;
  int reg = -1, expected = -1, read = -1;  // the register read and its values; -1 when not given
};

// One pass of a run, as its records tell it.
struct PassRecordState {
  enum class Result { Unfinished, Ok, Bad, Void };
  uint32_t pass = 0;
  Result result = Result::Unfinished;
};

struct RunRecord {
  // From the start record.
  std::string where;  // "file:line"
  std::string id;     // the run id its records carry, empty when they carry none
  std::string time, version, backend, address, mode, priority;
  long sliceUs = 0;  // the short slice the run had, 0 for the kernel's own or not told
  int variant = -1;  // -1 when not given
  int schema = 1;
  // From the end record.
  bool ended = false;
  std::string endTime, endResult;
  double endSeconds = -1;  // -1 when not given
  // From every record of the run.
  std::string lastTime, lastWhere;
  uint64_t records = 0;
  std::vector<PassRecordState> passes;  // in the order they first appear
  std::unordered_map<uint32_t, size_t> passIndex;
  std::array<uint32_t, 11> stepFailures{};  // by step 1-10
  std::array<std::string, 11> stepNames{};
  std::array<uint32_t, 41> charged{};    // by pin 1-40
  std::array<uint32_t, 41> suspected{};  // by pin 1-40
  std::array<uint32_t, 41> blamed{};     // the suspects where a record names them, else the pin charged
  uint32_t failures = 0;                 // step records with result bad
  std::optional<FailureRecord> first, last;
};

struct LineNotRead {
  std::string where;  // "file:line"
  std::string why;
};

struct ReportRuns {
  size_t files = 0;
  uint64_t records = 0;                   // lines read as records of a run
  uint64_t notRead = 0;                   // lines that are not records, or records of no run
  std::vector<LineNotRead> notReadFirst;  // the first of them, named
  std::vector<RunRecord> runs;            // file by file, each in the order of its start records
};

// How many lines not read are named one by one; the rest are counted.
inline constexpr size_t kLinesNamed = 20;

// Reads the records of each text into runs. A run starts at a start record;
// a record with a run id belongs to the run of that id in the same file, one
// without to the last run started without one. Blank lines are left out.
ReportRuns ReadReports(const std::vector<ReportText>& reports);

// Each run (when, backend and address, passes run and failed, failures by
// step and by pin, first and last failure, the longest stretch of passes
// without a failure, the socket picture of the failures at each pin), then
// the total of all of them when there is more than one, then the lines not
// read. Every line ends with a line end.
std::string SummaryText(const ReportRuns& runs);

}  // namespace qz
