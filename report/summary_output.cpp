// SPDX-License-Identifier: GPL-2.0-or-later
// The summary as text for people, CSV for spreadsheets and JSON Lines for
// scripts; each written run by run as the runs come.
#include <cstdio>
#include <map>
#include <set>

#include "frontends/batch_front_end.h"
#include "report/report.h"
#include "report/summary.h"
#include "selftest/evidence.h"
#include "selftest/pin_picture.h"
#include "selftest/sequence.h"

namespace qz {

namespace {

// What is written is handed on in pieces of about this size.

std::string Hex2(int v) {
  // Only the low byte is shown, so 10 gives "0x0A" and 255 gives "0xFF". A -1 for "not given"
  // would also come out as "0xFF", so callers must rule it out first.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v) & 0xFFu);
  return buf;
}

// `step` counts from 1 while the table counts from 0. The name from the record wins; with an empty
// name the step must be one of the sequence's, because it indexes the table.
std::string StepTitle(int step, const std::string& name) {
  std::string title = "step " + std::to_string(step);
  const std::string shown = !name.empty() ? name : std::string(SelfTestSequence[step - 1].name);
  return title + " (" + shown + ")";
}

// {3, 17} gives "3, 17" for people; the CSV passes " " and the JSON ",". An empty list gives an
// empty text, which the JSON's brackets turn into "[]".
std::string PinList(const std::vector<int>& pins, const char* between = ", ") {
  std::string text;
  for (size_t i = 0; i < pins.size(); ++i) text += (i > 0 ? between : "") + std::to_string(pins[i]);
  return text;
}

// `endResult` is filled from the end record, so a run without one gets a fixed word of its own
// here and the result column still tells it apart.
std::string ResultName(const RunSummary& run) { return run.ended ? run.endResult : std::string("cut-short"); }

// The pins a tally blames, the worst first (the lower pin first among equals).
std::vector<int> WorstPins(const Tally& t) {
  // Pins are gathered in rising order, which the sort below relies on for its ties.
  std::vector<int> pins;
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    if (t.blamed[pin] > 0) pins.push_back(pin);
  }
  // The sort has to be stable to keep the lower pin first among equals: counts of 2 for pin 3, 5
  // for pin 9 and 2 for pin 12 give 9, 3, 12.
  std::stable_sort(pins.begin(), pins.end(), [&](int a, int b) { return t.blamed[a] > t.blamed[b]; });
  return pins;
}

// Gathers what a form writes in `out_`. The derived forms append to it, call Flush(false) where a
// piece may go out, and must call Flush(true) at their end, or the last piece stays here.
class BufferedOutput : public SummaryOutput {
 public:
  explicit BufferedOutput(Write write) : write_(std::move(write)) {}
  // Hands on whatever `out_` holds, however small. Rows that the CSV still holds back are not in
  // `out_`, so this does not bring them out early.
  void Flush() override { Flush(true); }

 protected:
  void Flush(bool always) {
    // An empty buffer is never handed on, even when forced. Otherwise the text waits until it has
    // reached 65536 bytes and then goes out whole, so a piece can be larger than that.
    if (out_.empty() || (!always && out_.size() < kFlushBytes)) return;
    // The writer gets a view of `out_`, which is cleared right after: it must be done with the
    // bytes, or have copied them, when it returns.
    write_(out_);
    out_.clear();
  }
  std::string out_;

 private:
  Write write_;
};

// Builds one line from the parts the record gave, such as "pass 12 at TIME, step 3 (NAME), pin 17;
// suspect pins 17, 18 (register 0x05: expected 0xFF, read 0xFB) [results.jsonl:40]". The parts not
// given are left out along with their punctuation.
std::string FailureText(const FailureRecord& f) {
  std::string text = "pass " + std::to_string(f.pass);
  if (!f.time.empty()) text += " at " + f.time;
  text += ", " + StepTitle(f.step, f.name);
  if (f.pin != 0) text += ", pin " + std::to_string(f.pin);
  if (!f.suspects.empty())
    text += (f.suspects.size() == 1 ? "; suspect pin " : "; suspect pins ") + PinList(f.suspects);
  // All three must be given: Hex2 would show a missing value, -1, as a plausible 0xFF.
  if (f.reg >= 0 && f.expected >= 0 && f.read >= 0) {
    text += " (register " + Hex2(f.reg) + ": expected " + Hex2(f.expected) + ", read " + Hex2(f.read) + ")";
  }
  return text + " [" + f.where + "]";
}

// A line for each diagnosis the --diagnose runs of a tally gave, with the
// runs that gave it where more than one run is summed up.
void DiagnosisLines(std::string& out, const Tally& t, std::string_view indent, bool counted) {
  // The map is ordered by its text, so the lines come out sorted by diagnosis and not in the order
  // of the runs.
  for (const auto& [text, runs] : t.diagnoses) {
    out.append(indent).append("diagnosis: ").append(text);
    if (counted) out.append(" (").append(Count(runs, "run", "runs")).append(")");
    out += "\n";
  }
}

// The lines a tally shares between a run and the total, each indented.
void TallyLines(std::string& out, const Tally& t, bool total, bool picture) {
  // `total` has to be tested too: in a single run's own tally `runs` stays 0, and 0 == 0 would
  // take a tested run for one not tested. Render deals with the untested single run before it
  // calls this.
  if (total && t.notTested == t.runs) {
    out += "  not tested: " + t.notTestedWhy + "\n";
    return;
  }
  out.append("  passes: ")
      .append(std::to_string(t.passes))
      .append(" run, ")
      .append(std::to_string(t.ok))
      .append(" OK, ")
      .append(std::to_string(t.bad))
      .append(" failed");
  // Void and unfinished passes are named only when there are some, so the usual line stays short.
  if (t.voids > 0) out += ", " + std::to_string(t.voids) + " void (timing disturbed)";
  if (t.unfinished > 0) out += ", " + std::to_string(t.unfinished) + " not finished";
  out += "\n";
  // `first` and `last` are dereferenced below, so both must be set as well as the count.
  if (t.failures == 0 || !t.first || !t.last) {
    out += "  failures: none\n";
  } else {
    out += "  failures by step:\n";
    // Steps, like the pins below, are indexed from 1; entry 0 of these tables is not read here.
    for (int s = 1; s <= kSelfTestSteps; ++s) {
      if (t.stepFailures[s] == 0) continue;
      out += "    " + StepTitle(s, t.stepNames[s]) + ": " + std::to_string(t.stepFailures[s]) + "\n";
    }
    out += "  failures by pin:  charged  suspect\n";
    for (int pin = 1; pin <= kSocketPins; ++pin) {
      // A pin is listed if it was charged or merely suspected, so one of its two columns may well
      // be 0.
      if (t.charged[pin] == 0 && t.suspected[pin] == 0) continue;
      // Two 64-bit counts take at most 20 digits each, which with a two-digit pin makes 54 bytes
      // with the closing null; snprintf would cut a longer row, not overrun it.
      char row[64];
      std::snprintf(row, sizeof row, "    pin %-2d %17llu %8llu\n", pin,
                    static_cast<unsigned long long>(t.charged[pin]), static_cast<unsigned long long>(t.suspected[pin]));
      out += row;
    }
    // Pass numbers start over in each run, so in a total a failure is found only with its run's
    // number. A single run has that number in its heading.
    const std::string firstRun = total ? "run " + std::to_string(t.firstRun) + ", " : "";
    const std::string lastRun = total ? "run " + std::to_string(t.lastRun) + ", " : "";
    out += "  first failure: " + firstRun + FailureText(*t.first) + "\n";
    out += "  last failure: " + lastRun + FailureText(*t.last) + "\n";
  }
  out.append("  longest stretch without a failure: ").append(Count(t.stretch, "pass", "passes"));
  // The bounds mean nothing for a stretch of 0. A stretch from 5 to 40 reads "pass 5 to 40", one
  // from 5 to 5 just "pass 5".
  if (t.stretch > 0) {
    out += " (";
    if (total) out.append("run ").append(std::to_string(t.stretchRun)).append(", ");
    out.append("pass ").append(std::to_string(t.stretchFrom));
    if (t.stretchTo != t.stretchFrom) out += " to " + std::to_string(t.stretchTo);
    out += ")";
  }
  out += "\n";
  DiagnosisLines(out, t, "  ", total);
  // The picture is drawn from `blamed`, not from the charged column of the table above, so the two
  // can mark different pins.
  if (picture && t.failures > 0) {
    for (const std::string& line : PinCountPicture(t.blamed)) out += "  " + line + "\n";
  }
}

// The runs whose box stopped answering, apart from the failures.
std::string LostText(const Tally& t) {
  // Empty when no run was lost, and otherwise starts with its own comma, so callers append it
  // without a test.
  return t.lostRuns == 0 ? "" : ", " + std::to_string(t.lostRuns) + " lost (the box stopped answering)";
}

std::string BoxName(const std::string& box) { return box.empty() ? "(no label)" : box; }

// A run's text is made in two steps: Render makes all that follows the run's number, without
// touching the output's state, and Emit puts "Run N" before it. What End needs to know of the runs
// is therefore counted in Emit.
class TextOutput : public BufferedOutput {
 public:
  using BufferedOutput::BufferedOutput;

  bool Renders() const override { return true; }

  void Emit(const RunSummary& run, uint64_t number, std::string_view text) override {
    // Counted here because Render is const and may run on another thread. End uses the count to
    // decide whether the total gets a picture.
    if (run.tally.failures > 0) ++failingRuns_;
    // Every run but the first is set off by an empty line before it, so the output does not start
    // with one.
    out_ += number > 1 ? "\nRun " : "Run ";
    out_ += std::to_string(number);
    out_ += text;
    Flush(false);
  }

  void Render(const RunSummary& run, std::string& out) const override {
    // Appended piece by piece: a run's lines make no text of their own on the way.
    if (!run.id.empty()) out.append(" (id ").append(run.id).append(")");
    // The text goes on directly after the number, hence the leading comma: "Run 2 (id ID),
    // results.jsonl:14: a loop started ...".
    out.append(", ").append(run.where).append(": ");
    // A mode that is not in the schema's table, or is not given, gives no value and is worded
    // neutrally as "a run".
    const std::optional<SelfTestMode> mode = schema::ValueOf(schema::kModes, run.mode);
    out += !mode ? "a run" : *mode == SelfTestMode::Single ? "a single run" : "a loop";
    out.append(" started ").append(run.time.empty() ? std::string_view("at a time not given") : run.time).append("\n");
    if (!run.label.empty() || !run.host.empty() || !run.device.empty()) {
      // Serves as the indent until the first value is written, and as a comma after that. With no
      // host given the line reads "  label A, device B".
      const char* between = "  ";
      for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"label ", &run.label},
                                        {"host ", &run.host},
                                        {"device ", &run.device}}) {
        if (value->empty()) continue;
        out.append(between).append(name).append(*value);
        between = ", ";
      }
      out += "\n";
    }
    out.append("  backend ")
        .append(run.backend.empty() ? std::string_view("?") : run.backend)
        .append(" at ")
        .append(run.address.empty() ? std::string_view("?") : run.address);
    // 0 is a valid variant; only a negative one means that none was given.
    if (run.variant >= 0) out.append(", board variant ").append(std::to_string(run.variant));
    if (!run.version.empty()) out.append(", qzcheck ").append(run.version);
    if (!run.priority.empty()) out.append(", priority ").append(run.priority);
    if (run.sliceUs > 0) {
      out += ", slice ";
      out += std::to_string(run.sliceUs);
      out += " us";
    }
    out.append(", report schema ").append(std::to_string(run.schema)).append("\n");
    if (run.NotTested()) {
      // Nothing was tested: no passes, no failures, no socket to show.
      out += "  not tested (" + run.endResult + (run.endTime.empty() ? "" : " at " + run.endTime) +
             "): " + run.NotTestedWhy() + "\n";
      return;
    }
    if (run.ended) {
      out += "  ended";
      if (!run.endTime.empty()) out.append(" ").append(run.endTime);
      out.append(": ").append(run.endResult);
      // A run that took 0 seconds still shows its duration; -1 stands for one not given.
      if (run.endSeconds >= 0) out += ", after " + Duration(run.endSeconds);
      out += "\n";
    } else {
      // Without an end record, the time and place of the last record read are the best there is to
      // tell where the run stopped.
      out += "  cut short: no end record; the last record";
      if (!run.lastTime.empty()) out += " " + run.lastTime;
      out += " [" + run.lastWhere + "]\n";
    }
    // A run always asks for its picture; TallyLines draws it only if there are failures.
    TallyLines(out, run.tally, false, true);
  }

  void End(const SummaryTotals& s) override {
    const Tally& t = s.total;
    // Sets the summary off from the runs above it, and is left out when there are none.
    out_ += t.runs > 0 ? "\n" : "";
    out_ += "Summary of " + Count(t.runs, "run", "runs") + " in " + Count(s.files, "report", "reports") + ": " +
            Count(s.lines.records, "record", "records");
    if (s.lines.notRead > 0) out_ += ", " + Count(s.lines.notRead, "line", "lines") + " not read (listed at the end)";
    if (s.leftOut > 0) out_ += ", " + Count(s.leftOut, "run", "runs") + " read twice left out (listed at the end)";
    out_ += "\n";
    // A single box without a name would only repeat the total, so it gets no section; a single
    // named box does, even for one run.
    const bool named = s.boxes.size() > 1 || (s.boxes.size() == 1 && !s.boxes[0].box.empty());
    size_t failingBoxes = 0;
    // Counts boxes with failing steps, not failing runs: five failing runs of one box count as 1
    // here.
    for (const BoxTally& b : s.boxes) failingBoxes += b.tally.failures > 0 ? 1 : 0;
    // The total of a single run would repeat the lines already written for it.
    if (t.runs > 1) {
      out_ += "Total: " + Count(t.runs, "run", "runs") + ", " + std::to_string(s.passed) + " passed";
      if (t.notTested > 0) out_ += ", " + std::to_string(t.notTested) + " not tested";
      if (t.cutShort > 0) out_ += ", " + std::to_string(t.cutShort) + " cut short";
      out_ += LostText(t) + "\n";
      // One failing run's picture stands above; two boxes' failures are never drawn on one socket.
      TallyLines(out_, t, true, failingRuns_ > 1 && failingBoxes <= 1);
      // More than one failing box means more than one box, so `named` is true and the section this
      // note points to is written.
      if (failingBoxes > 1) {
        out_ += "  (the failures of " + std::to_string(failingBoxes) +
                " boxes are not drawn on one socket: each box's socket is under By box)\n";
      }
    }
    if (named) {
      out_ += "\nBy box:\n";
      for (const BoxTally& b : s.boxes) {
        const Tally& bt = b.tally;
        out_ += "  " + BoxName(b.box) + ": " + Count(bt.runs, "run", "runs") + ", ";
        // A box that never answered has no passes or pins to tell of, so the rest of its entry is
        // skipped. One that answered in some runs goes on, with the others counted on the next
        // line.
        if (bt.notTested == bt.runs) {
          out_ += "not tested: " + bt.notTestedWhy + "\n";
          continue;
        }
        if (bt.notTested > 0) out_ += std::to_string(bt.notTested) + " not tested, ";
        out_ += Count(bt.passes, "pass", "passes") + ", " + std::to_string(bt.bad) + " failed" + LostText(bt);
        const std::vector<int> worst = WorstPins(bt);
        if (worst.empty()) {
          out_ += "; no failure\n";
        } else {
          // The worst pin leads, as in "; failures by pin: pin 17 in 5, pin 3 in 2".
          out_ += "; failures by pin:";
          for (size_t i = 0; i < worst.size(); ++i) {
            out_ += (i > 0 ? ", " : " ") + ("pin " + std::to_string(worst[i])) + " in " +
                    std::to_string(bt.blamed[worst[i]]);
          }
          out_ += "\n";
        }
        DiagnosisLines(out_, bt, "    ", true);
        // The counterpart of the rule for the total: boxes get their own pictures only when
        // several of them failed. With one failing box the picture is already in the total or, for
        // a single failing run, in that run.
        if (failingBoxes > 1 && bt.failures > 0) {
          for (const std::string& line : PinCountPicture(bt.blamed)) out_ += "    " + line + "\n";
        }
      }
    }
    if (s.leftOut > 0) {
      out_ += "\nRuns read twice, left out: " + std::to_string(s.leftOut) + "\n";
      for (const LeftOut& l : s.leftOutFirst) {
        // A run without an id is told by its place alone: "the run at results.jsonl:14, read
        // before at ...".
        out_ += "  " + (l.id.empty() ? std::string("the run") : "run " + l.id) + " at " + l.where +
                ", read before at " + l.readAt + "\n";
      }
      // Only the first ones are kept by name while all are counted: 25 left out with 20 named
      // gives "and 5 more".
      if (s.leftOut > s.leftOutFirst.size()) {
        out_ += "  and " + std::to_string(s.leftOut - s.leftOutFirst.size()) + " more\n";
      }
    }
    if (s.lines.notRead > 0) {
      out_ += "\nLines not read: " + std::to_string(s.lines.notRead) + "\n";
      for (const LineNotRead& l : s.lines.notReadFirst) out_ += "  " + l.where + ": " + l.why + "\n";
      if (s.lines.notRead > s.lines.notReadFirst.size()) {
        out_ += "  and " + std::to_string(s.lines.notRead - s.lines.notReadFirst.size()) + " more\n";
      }
    }
    Flush(true);
  }

 private:
  // Runs with at least one failure among those emitted. It is complete only once every run has
  // gone through Emit, so End must come last.
  uint64_t failingRuns_ = 0;
};

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end,
// quotes doubled. One that a spreadsheet would take as a formula (its first
// character = + - @, a tab or a CR) is quoted with a ' before it, so that it
// stays text.
std::string CsvField(std::string_view s) {
  // The check for an empty text comes first because front() needs a character. For example, =A1
  // becomes "'=A1" and -5 becomes "'-5", quotes included.
  const bool formula = !s.empty() && std::string_view("=+-@\t\r").find(s.front()) != std::string_view::npos;
  // The formula test cannot be dropped here: =A1 holds none of the four characters, yet must not
  // go out bare.
  if (!formula && s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = formula ? "\"'" : "\"";
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// No value is not the same as 0: it is empty in the CSV and null in the JSON, where NumberValue(0)
// writes 0 in both.
SummaryValue NoValue() { return {}; }
SummaryValue TextValue(const std::string& s) {
  // An empty text counts as not given, so the JSON has null for it and not "".
  if (s.empty()) return {};
  return {SummaryValue::Kind::Text, s, {}};
}
// Kept as decimal text so that both forms can append it as it is. Being unsigned, it never starts
// with a minus sign, so CsvField adds no ' to it.
SummaryValue NumberValue(uint64_t n) { return {SummaryValue::Kind::Number, std::to_string(n), {}}; }

// The columns of the CSV and the flat fields of the JSON's run objects.
constexpr SummaryColumn kColumns[] = {
    {"run", [](const RunSummary& r) { return TextValue(r.id); }},
    {"label", [](const RunSummary& r) { return TextValue(r.label); }},
    {"host", [](const RunSummary& r) { return TextValue(r.host); }},
    {"device", [](const RunSummary& r) { return TextValue(r.device); }},
    {"backend", [](const RunSummary& r) { return TextValue(r.backend); }},
    {"start", [](const RunSummary& r) { return TextValue(r.time); }},
    // A run cut short ends at its last record.
    {"end", [](const RunSummary& r) { return TextValue(r.ended ? r.endTime : r.lastTime); }},
    {"passes_run", [](const RunSummary& r) { return NumberValue(r.tally.passes); }},
    {"passes_ok", [](const RunSummary& r) { return NumberValue(r.tally.ok); }},
    // A run that tested nothing failed nothing either: no count of failures at all.
    {"failed_passes", [](const RunSummary& r) { return r.NotTested() ? NoValue() : NumberValue(r.tally.bad); }},
    {"result", [](const RunSummary& r) { return TextValue(ResultName(r)); }},
    {"first_failure_step",
     [](const RunSummary& r) {
       return r.tally.first ? NumberValue(static_cast<uint64_t>(r.tally.first->step)) : NoValue();
     }},
    {"first_failure_pin",
     [](const RunSummary& r) {
       // Pin 0 means that the record named none, so it becomes no value and not a pin numbered 0.
       return r.tally.first && r.tally.first->pin != 0 ? NumberValue(static_cast<uint64_t>(r.tally.first->pin))
                                                       : NoValue();
     }},
    {"suspects",
     [](const RunSummary& r) {
       // A failure without suspects gives an empty list, [] in the JSON, while a run without a
       // failure gives null. In the CSV both are an empty field.
       return r.tally.first ? SummaryValue{SummaryValue::Kind::Pins, "", r.tally.first->suspects} : NoValue();
     }},
    {"reason", [](const RunSummary& r) { return r.NotTested() ? TextValue(r.NotTestedWhy()) : NoValue(); }},
    // A --diagnose run's candidates, their option forms joined by " | ": a form holds no '|'.
    {"diagnosis",
     [](const RunSummary& r) {
       if (r.diagnosisResult.empty()) return NoValue();
       // A result that the table does not know gives no kind and matches neither test below, so
       // its candidates are still listed, without a prefix. Candidates a and b of a nearest match
       // read "nearest: a | b".
       const std::optional<Diagnosis::Kind> kind = schema::ValueOf(schema::kDiagnosisResults, r.diagnosisResult);
       if (kind == Diagnosis::Kind::NoFault) return TextValue("no fault");
       std::string forms = kind == Diagnosis::Kind::Nearest ? "nearest: " : "";
       for (size_t i = 0; i < r.diagnosis.size(); ++i) forms += (i > 0 ? " | " : "") + r.diagnosis[i];
       // With no prefix and no candidates the text is empty, and TextValue turns that into no
       // value.
       return TextValue(forms);
     }},
};

// The keys of --meta that some run has, sorted.
class MetaKeys {
 public:
  // Keys are collected as a set, so one used by many runs gives one column, and header and rows
  // walk them in the same sorted order.
  void Add(const RunSummary& run) {
    for (const auto& [key, value] : run.meta) keys_.insert(key);
  }
  const std::set<std::string>& keys() const { return keys_; }

 private:
  std::set<std::string> keys_;
};

// The CSV's header names a column meta.KEY for every key of --meta that any
// run has (a table for a spreadsheet), so its rows are held, a few hundred
// bytes a run, and written at the end; the JSON Lines are the form that is
// written run by run.
class CsvOutput : public BufferedOutput {
 public:
  explicit CsvOutput(Write write) : BufferedOutput(std::move(write)) {}

  bool Renders() const override { return true; }

  // The row's fields of the column table; those of the keys come at the end.
  void Render(const RunSummary& run, std::string& out) const override {
    // A flag is used, not a look at whether `out` is empty: a run without an id has an empty first
    // field, and the comma after it is still needed to keep the columns in place.
    bool first = true;
    for (const SummaryColumn& c : kColumns) {
      if (!first) out += ',';
      first = false;
      const SummaryValue v = c.value(run);
      // Pins are joined by spaces, so "3 17" needs no quotes. A value of kind None has an empty
      // text and leaves an empty field.
      out += CsvField(v.kind == SummaryValue::Kind::Pins ? PinList(v.pins, " ") : v.text);
    }
  }

  void Emit(const RunSummary& run, uint64_t, std::string_view text) override {
    keys_.Add(run);
    // Text and meta are both copied: the view belongs to the caller, and which meta columns the
    // row needs is known only after the last run.
    held_.push_back({std::string(text), run.meta});
  }

  void End(const SummaryTotals&) override {
    // The header can be written only now that every run's keys are known. It is written even when
    // there are no rows.
    Header();
    for (const HeldRow& row : held_) {
      out_ += row.fields;
      for (const std::string& key : keys_.keys()) {
        // Each row gets a field for every key, its own or not. With the keys batch and site, a run
        // that has only site X ends in ",,X".
        const auto it = row.meta.find(key);
        out_ += "," + (it == row.meta.end() ? std::string() : CsvField(it->second));
      }
      out_ += "\r\n";
      // Large tables go out in pieces here too, so the whole text does not build up in `out_`
      // beside the held rows.
      Flush(false);
    }
    held_.clear();
    Flush(true);
  }

 private:
  struct HeldRow {
    std::string fields;
    std::map<std::string, std::string> meta;
  };

  void Header() {
    // The comma depends on `out_` being empty at the first column, so nothing may be put there
    // before the header.
    for (const SummaryColumn& c : kColumns) out_ += (out_.empty() ? "" : ",") + std::string(c.name);
    // The prefix keeps a user's key such as "host" apart from the column of that name. Keys can
    // hold commas or quotes, so they go through CsvField, unlike the fixed names.
    for (const std::string& key : keys_.keys()) out_ += "," + CsvField("meta." + key);
    out_ += "\r\n";
  }

  MetaKeys keys_;
  std::vector<HeldRow> held_;
};

std::string JsonText(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

// Gives an object keyed by pin, such as {"3":2,"17":5}. Pins with a count of 0 are left out, so no
// failures give {}.
std::string JsonPins(const ByPin<uint32_t>& counts) {
  std::string out = "{";
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    if (counts[pin] == 0) continue;
    // Anything beyond the opening brace means that a pin was written before, so a comma is due.
    out += (out.size() > 1 ? ",\"" : "\"") + std::to_string(pin) + "\":" + std::to_string(counts[pin]);
  }
  return out + "}";
}

// The counts of a box or the total.
std::string JsonCounts(const Tally& t) {
  // Starts with a comma and closes nothing: it must follow a field in an object that the caller
  // has opened and closes itself.
  return ",\"runs_not_tested\":" + std::to_string(t.notTested) + ",\"passes_run\":" + std::to_string(t.passes) +
         ",\"passes_ok\":" + std::to_string(t.ok) + ",\"failed_passes\":" + std::to_string(t.bad) +
         ",\"void_passes\":" + std::to_string(t.voids) + ",\"failures\":" + std::to_string(t.failures) +
         ",\"failures_by_pin\":" + JsonPins(t.blamed);
}

std::string JsonValueText(const SummaryValue& v) {
  // There is no default, so a kind not handled here ends in "null", as None does.
  switch (v.kind) {
    case SummaryValue::Kind::Text:
      return JsonString(v.text);
    case SummaryValue::Kind::Number:
      return v.text;
    case SummaryValue::Kind::Pins:
      return "[" + PinList(v.pins, ",") + "]";
    case SummaryValue::Kind::None:
      break;
  }
  return "null";
}

// What opens every object: its type and the form of the objects.
std::string JsonOpening(const char* type) {
  // The object is left open; the caller adds its fields and the closing brace.
  return std::string("{\"type\":\"") + type + "\",\"json_format_version\":" + std::to_string(kSummaryJsonFormat);
}

// Each run is one line put together from three parts: the fixed opening, the number from Emit, and
// Render's text, which therefore starts with a comma and ends with the brace and the line end.
class JsonOutput : public BufferedOutput {
 public:
  using BufferedOutput::BufferedOutput;

  bool Renders() const override { return true; }

  void Emit(const RunSummary&, uint64_t number, std::string_view text) override {
    out_ += opening_;
    out_ += std::to_string(number);
    out_ += text;
    Flush(false);
  }

  void Render(const RunSummary& run, std::string& out) const override {
    const Tally& t = run.tally;
    for (const SummaryColumn& c : kColumns) out += ",\"" + std::string(c.name) + "\":" + JsonValueText(c.value(run));
    // Only the run's own keys are written, unlike the CSV, where every row has every key. That is
    // why these lines need not wait for the last run.
    for (const auto& [key, value] : run.meta) out += "," + JsonString("meta." + key) + ":" + JsonString(value);
    out += ",\"where\":" + JsonString(run.where) + ",\"address\":" + JsonText(run.address) +
           ",\"mode\":" + JsonText(run.mode) + ",\"void_passes\":" + std::to_string(t.voids) +
           ",\"failures\":" + std::to_string(t.failures) + ",\"failures_by_pin\":" + JsonPins(t.blamed) +
           ",\"first_failure\":";
    if (t.first) {
      const FailureRecord& f = *t.first;
      out += "{\"pass\":" + std::to_string(f.pass) + ",\"step\":" + std::to_string(f.step) +
             ",\"pin\":" + (f.pin != 0 ? std::to_string(f.pin) : "null") + ",\"suspects\":[" +
             PinList(f.suspects, ",") + "],\"time\":" + JsonText(f.time) + ",\"where\":" + JsonString(f.where) + "}";
    } else {
      out += "null";
    }
    out += "}\n";
  }

  void End(const SummaryTotals& s) override {
    const Tally& t = s.total;
    // `files` holds only those read, so the two counts are added: 3 read and 1 not read give
    // "files":4 and "files_not_read":1.
    out_ += JsonOpening("total") + ",\"files\":" + std::to_string(s.files + s.filesNotRead) +
            ",\"files_not_read\":" + std::to_string(s.filesNotRead) +
            ",\"records\":" + std::to_string(s.lines.records) +
            ",\"lines_not_read\":" + std::to_string(s.lines.notRead) + ",\"runs\":" + std::to_string(t.runs) +
            ",\"runs_passed\":" + std::to_string(s.passed) + ",\"runs_cut_short\":" + std::to_string(t.cutShort) +
            JsonCounts(t) + ",\"runs_lost\":" + std::to_string(t.lostRuns) + ",\"boxes\":[";
    for (size_t i = 0; i < s.boxes.size(); ++i) {
      const BoxTally& b = s.boxes[i];
      out_ += (i > 0 ? ",{\"box\":" : "{\"box\":") + JsonText(b.box) + ",\"runs\":" + std::to_string(b.tally.runs) +
              JsonCounts(b.tally) + ",\"runs_lost\":" + std::to_string(b.tally.lostRuns) + "}";
    }
    // left_out is the full count, while the list holds only the first ones by name and can be
    // shorter.
    out_ += "],\"left_out\":" + std::to_string(s.leftOut) + ",\"left_out_first\":[";
    for (size_t i = 0; i < s.leftOutFirst.size(); ++i) {
      const LeftOut& l = s.leftOutFirst[i];
      out_ += (i > 0 ? ",{\"run\":" : "{\"run\":") + JsonText(l.id) + ",\"where\":" + JsonString(l.where) +
              ",\"read_at\":" + JsonString(l.readAt) + "}";
    }
    out_ += "]}\n";
    Flush(true);
  }

 private:
  // The same for every run, so it is built once and not for each line.
  const std::string opening_ = JsonOpening("run") + ",\"number\":";
};

}  // namespace

// Makes the text and hands it on at once, for a run whose text was not rendered beforehand. Both
// ways go through the same Render and Emit, so they give the same output.
void SummaryOutput::Run(const RunSummary& run, uint64_t number) {
  std::string text;
  Render(run, text);
  Emit(run, number, text);
}

// Does nothing, as does Emit below, so that a form that overrides Run to take whole runs need not
// supply either.
void SummaryOutput::Render(const RunSummary&, std::string&) const {}

void SummaryOutput::Emit(const RunSummary&, uint64_t, std::string_view) {}

// The table is a constant with static lifetime, so the span stays valid for as long as the program
// runs.
std::span<const SummaryColumn> SummaryColumns() { return kColumns; }

std::unique_ptr<SummaryOutput> MakeSummaryOutput(SummaryFormat format, SummaryOutput::Write write) {
  switch (format) {
    case SummaryFormat::Csv:
      return std::make_unique<CsvOutput>(std::move(write));
    case SummaryFormat::Json:
      return std::make_unique<JsonOutput>(std::move(write));
    case SummaryFormat::Text:
      // Text leaves the switch for the return below it, so the function has a result on every path
      // and never returns null.
      break;
  }
  return std::make_unique<TextOutput>(std::move(write));
}

}  // namespace qz
