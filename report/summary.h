// SPDX-License-Identifier: GPL-2.0-or-later
// The summary of past self-test runs from their reports (qzcheck --summary).
// A report is read as a stream: each run is handed on, summed up, as soon as
// the line after its end record is read (which may be its diagnosis record),
// or at the end of its file (a run cut short there too), so that
// what is held is the runs open at once, whatever the size of the reports.
// The runs are then counted once each (a run read twice is left out), summed
// up by box and in total, and written as text, CSV, JSON Lines or a page.
// Text in, text out: no file, port or terminal.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "report/json_record.h"
#include "report/number_table.h"
#include "report/schema.h"
#include "selftest/evidence.h"
#include "selftest/sequence.h"

namespace qz {

// The report schema this program writes in its start records; a start record
// without the field is of schema 1 (qzcheck 1.0.0).
inline constexpr int kReportSchema = 2;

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

// What passes add up to: of one run, of a box, of all runs.
struct Tally {
  uint64_t runs = 0, cutShort = 0;
  uint64_t notTested = 0;    // runs on which no box answered
  std::string notTestedWhy;  // the reason the first of them gives
  uint64_t lostRuns = 0;     // runs that ended with the box no longer answering ("lost"): no verdict
  uint64_t passes = 0, ok = 0, bad = 0, voids = 0, unfinished = 0;
  uint64_t failures = 0;  // step records with result bad
  ByStep<uint64_t> stepFailures{};
  ByStep<std::string> stepNames{};
  ByPin<uint64_t> charged{}, suspected{};  // by pin
  ByPin<uint32_t> blamed{};                // the suspects where a record names them, else the pin charged
  std::optional<FailureRecord> first, last;
  uint64_t firstRun = 0, lastRun = 0;  // the runs they are of, in a total
  uint64_t stretch = 0;                // the longest stretch of passes without a failure
  uint32_t stretchFrom = 0, stretchTo = 0;
  uint64_t stretchRun = 0;
  // The diagnoses of --diagnose runs, each as DiagnosisText gives it, with the
  // runs that gave it; and by pin, the runs whose candidates name the pin.
  std::map<std::string, uint64_t> diagnoses;
  ByPin<uint32_t> diagnosed{};
};

// Where a run's failures fall over its passes: for each pin that failed, the
// failures in each of kPlotBins stretches of binPasses passes (the stretches
// widen as the run goes on, so that the plot's size stays the same).
struct FailurePlot {
  static constexpr size_t kPlotBins = 64;
  uint32_t binPasses = 1;
  uint32_t lastPass = 0;
  std::map<int, std::array<uint32_t, kPlotBins>> pins;
  void Add(uint32_t pass, int pin);
  void Reach(uint32_t pass);
};

// One run as its records tell it.
struct RunSummary {
  // From the start record.
  std::string where;  // "file:line"
  std::string id;     // the run id its records carry as shown (cut, controls as '?'), empty when none
  std::string time, version, backend, address, mode, priority;
  std::string label, host, device;          // empty when not given (reports before 1.1.0)
  std::map<std::string, std::string> meta;  // the start record's "meta" (--meta), its texts
  long sliceUs = 0;                         // the short slice the run had, 0 for the kernel's own or not told
  int variant = -1;                         // -1 when not given
  int schema = 1;
  bool diagnose = false;  // a --diagnose run ("diagnose":true): its diagnosis record may follow its end
  // What tells it from every other run: its whole id, else its start record; an id
  // of NewRunId's form (16 lower-case hex digits) is told by its number alone, exactly.
  std::string key;         // empty when the id is of that form
  uint64_t keyNumber = 0;  // the id's number, when `key` is empty
  uint64_t line = 0;       // the line of its start record
  // From the end record.
  bool ended = false;
  std::string endTime, endResult;
  double endSeconds = -1;  // -1 when not given
  std::string reason;      // why nothing was tested, of a no-answer end
  // From the diagnosis record of a --diagnose run, right after its end record.
  std::string diagnosisResult;         // "single", ...; empty when the run has none
  std::vector<std::string> diagnosis;  // the candidates' option forms, as shown
  // From every record of the run.
  std::string lastTime, lastWhere;
  uint64_t records = 0;
  Tally tally;  // its passes (runs and cutShort stay 0)
  FailurePlot plot;
  // Each output's text of the run made where it was read (SummaryOutput::Render), in
  // the order of the collector's outputs; empty when not made there.
  std::vector<std::string> rendered;

  bool Passed() const { return ended && endResult == schema::TextOf(schema::kRunResults, RunOutcome::Pass); }
  // No box answered: the run tested nothing, so it says nothing of any pin.
  bool NotTested() const { return ended && endResult == schema::kNoAnswer; }
  // Its reason as the summary gives it, never empty.
  std::string NotTestedWhy() const { return reason.empty() ? "no box answered" : reason; }
  // The box stopped answering: the run ended with no verdict on it.
  bool Lost() const { return ended && endResult == schema::TextOf(schema::kRunResults, RunOutcome::Lost); }
  // The box the run tested: its label, else its device and host, else "".
  std::string Box() const;
  void BoxInto(std::string& box) const;  // the same into `box`
  // Every field as a new run has it; the room of its longer texts kept, for a
  // summary taken again for the next run.
  void Reset();
};

// A run's diagnosis in one line: "no fault", "stuck-low=17", "cannot tell
// apart: a, b", "nearest: a, b, c"; empty when the run has none.
std::string DiagnosisText(const RunSummary& run);

struct LineNotRead {
  std::string where;  // "file:line"
  std::string why;
};

// How many lines not read, and runs left out, are named one by one; the rest are counted.
inline constexpr size_t kLinesNamed = 20;

// What a report's lines came to, besides its runs.
struct ReportLines {
  uint64_t records = 0;  // lines read as records of a run
  uint64_t notRead = 0;  // lines that are not records, or records of no run
  std::vector<LineNotRead> notReadFirst;
  void Add(const ReportLines& more);
};

// A line longer than this is no record: it is skipped, never held.
inline constexpr size_t kMaxLineBytes = size_t{1} << 20;

// Reads one report given in pieces of any size. A run starts at a start
// record; a record with a run id belongs to the run of that id in the same
// file, one without to the last run started without one. Blank lines are
// left out. A pass is counted when its pass record is read (or when its run
// ends), so passes are taken in the order they were recorded.
class ReportReader {
 public:
  using RunDone = std::function<void(RunSummary&&)>;
  ReportReader(std::string_view name, RunDone done);
  ~ReportReader();
  void Feed(std::string_view bytes);
  // The last line, if it has no line end, then the runs still open, cut short, in the order they started.
  void Finish();
  const ReportLines& Lines() const { return lines_; }
  // Runs handed on and done with: the next runs are made in them, in the room
  // their texts have, so that a run costs no allocation. `runs` is left empty.
  void Recycle(std::vector<RunSummary>& runs);

 private:
  struct OpenRun;
  struct EndedIds;
  void Line(std::string_view line);
  void Take(const JsonRecord& r);
  const std::string& Where();
  void NotRead(std::string why);
  OpenRun* RunOf(const std::string& id);
  void Start(const JsonRecord& r, const std::string& id, std::string_view line);
  void Done(std::unique_ptr<OpenRun> run);
  bool Step(const JsonRecord& r, OpenRun& run);
  bool Pass(const JsonRecord& r, OpenRun& run);
  bool End(const JsonRecord& r, OpenRun& run);
  void Diagnosis(const JsonRecord& r, const std::string& id);
  void HandOnEnded();

  std::string name_;
  RunDone done_;
  ReportLines lines_;
  std::string carry_;  // a line not ended yet
  bool skipping_ = false;
  uint64_t lineNo_ = 0;
  std::string where_;
  JsonRecord record_;
  uint64_t started_ = 0;
  std::unique_ptr<OpenRun> anonymous_;
  // The --diagnose run whose end record was the last record read: held until
  // the next line, which may be its diagnosis record.
  std::unique_ptr<OpenRun> ended_;
  std::string endedId_;
  bool anonymousEnded_ = false;
  std::unordered_map<std::string, std::unique_ptr<OpenRun>> byId_;
  std::unique_ptr<EndedIds> endedIds_;  // the ids of the runs of this file that ended
  std::string id_;                      // the id of the line read
  std::vector<RunSummary> spares_;      // runs done with, to make the next in
  std::vector<std::unique_ptr<OpenRun>> freeRuns_;
};

// A run left out because it was read before.
struct LeftOut {
  std::string id;     // its id, or "" for a run without one
  std::string where;  // "file:line" of its start record
  std::string readAt;
};

struct BoxTally {
  std::string box;  // RunSummary::Box(), "" for runs that name none
  Tally tally;
};

// All the runs summed up, at the end.
struct SummaryTotals {
  size_t files = 0, filesNotRead = 0;
  ReportLines lines;
  uint64_t passed = 0;
  Tally total;
  std::vector<BoxTally> boxes;  // in the order they are first met
  uint64_t leftOut = 0;
  std::vector<LeftOut> leftOutFirst;
  // 0 every run passed; 1 a run failed, was void or cut short, or no run was read.
  int Status() const;
};

// A form the summary is written in.
class SummaryOutput {
 public:
  using Write = std::function<void(std::string_view)>;
  // What a form gathers before it hands it on to its Write.
  static constexpr size_t kFlushBytes = 64 * 1024;
  virtual ~SummaryOutput() = default;
  // A run, numbered from 1 in the order they are handed on: by default its
  // text made by Render, handed on by Emit.
  virtual void Run(const RunSummary& run, uint64_t number);
  // Whether Render makes the run's text: else Run takes the whole run.
  virtual bool Renders() const { return false; }
  // The run's text but for its number, added to `text`. It reads no state of
  // the output, so it is made on the thread that read the run.
  virtual void Render(const RunSummary& run, std::string& text) const;
  // A run's text from Render, with its number.
  virtual void Emit(const RunSummary& run, uint64_t number, std::string_view text);
  virtual void End(const SummaryTotals& totals) = 0;
  // What is written so far handed on (no more runs are at hand for now).
  virtual void Flush() {}
};

// The columns of the CSV, in their order, each also a field of the same name
// in every run object of the JSON; a value the run has none of is empty in
// the CSV and null in the JSON.
struct SummaryValue {
  enum class Kind { None, Text, Number, Pins } kind = Kind::None;
  std::string text;       // Text, and Number in decimal
  std::vector<int> pins;  // Pins: a JSON array, in the CSV separated by spaces
};
struct SummaryColumn {
  std::string_view name;
  SummaryValue (*value)(const RunSummary& run);
};
std::span<const SummaryColumn> SummaryColumns();

// The form of the JSON's objects ("json_format_version" in each); the objects
// of qzcheck 1.1.0 carry none and are of form 1.
inline constexpr int kSummaryJsonFormat = 2;

enum class SummaryFormat { Text, Csv, Json };
// The writers of the forms; what they write goes to `write` in pieces.
std::unique_ptr<SummaryOutput> MakeSummaryOutput(SummaryFormat format, SummaryOutput::Write write);

// The runs seen, each by its key, with where it was read: the ids of
// NewRunId's form as their 64-bit number in a flat table (exact: the number is
// the id), every other key whole.
class SeenRuns {
 public:
  // Where the run was read before, as (file, line); else nothing, and it is kept as read at `file`, `line`.
  std::optional<std::pair<uint32_t, uint64_t>> Seen(const RunSummary& run, uint32_t file, uint64_t line);

 private:
  static constexpr int kLineBits = 40;               // and 24 for the file
  NumberTable<uint64_t> numbers_;                    // the ids' numbers: file << kLineBits | line
  std::unordered_map<std::string, uint64_t> texts_;  // the other keys
};

// Counts each run once, sums them up and tells the outputs.
class SummaryCollector {
 public:
  explicit SummaryCollector(std::vector<SummaryOutput*> outputs) : outputs_(std::move(outputs)) {}
  // A run; the texts it holds rendered are handed on as they are.
  void Add(const RunSummary& run);
  const std::vector<SummaryOutput*>& outputs() const { return outputs_; }
  // A file's other lines, in the order of the files, and a file that could not be read.
  void AddFile(const ReportLines& lines);
  void FileNotRead();
  // The outputs hand on what they hold: the runs so far are seen at once.
  void Flush();
  const SummaryTotals& Finish();

 private:
  std::vector<SummaryOutput*> outputs_;
  SummaryTotals totals_;
  uint32_t FileOf(std::string_view where);
  SeenRuns seen_;
  std::vector<std::string> files_;  // the files' names as the runs' `where` gives them
  std::string box_;                 // the box of the run added
  std::string text_;                // a run's text where none was rendered
  std::unordered_map<std::string, size_t> boxIndex_;
};

// For tests and the fuzzer: whole texts read and summed up.
struct ReportText {
  std::string name;  // as the summary names it: "results.jsonl"
  std::string_view text;
};
struct ReportRuns {
  size_t files = 0;
  ReportLines lines;
  std::vector<RunSummary> runs;  // in the order they were handed on
};
ReportRuns ReadReports(const std::vector<ReportText>& reports);
std::string SummaryText(const ReportRuns& runs, SummaryFormat format = SummaryFormat::Text);

}  // namespace qz
