// SPDX-License-Identifier: GPL-2.0-or-later
// The summary as one self-contained HTML page (inline CSS and SVG, nothing
// fetched, no script): what the page is made of, the boxes with their
// verdicts, the totals, the sockets of the boxes that failed coloured on one
// scale by how often each pin was the suspect, and the runs with each
// burn-in's failures over its passes and its time. The page is written as a
// stream; the parts written last are shown first (CSS order).
#include "report/summary_page.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "report/report.h"
#include "report/schema.h"
#include "selftest/evidence.h"

namespace qz {

namespace {

// Escapes the five characters that matter in HTML text and in a quoted attribute value, so one
// function serves table cells as well as the title attribute that TimeCell writes. Text taken from
// a record or a file name goes through here before it joins the page. Escape a string only once: a
// second pass would turn &lt; into &amp;lt;.
std::string Html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// From pale yellow (a few) to red (the most); grey for none.
std::string Heat(uint64_t n, uint64_t most) {
  if (n == 0 || most == 0) return "#e6e6e6";
  // The scale starts at 1, not 0, so a single failure gets the palest yellow and `most` gets full
  // red. A `most` of 1 is handled apart, as the division would be 0 by 0. For n = 3 and most = 5,
  // f is 0.5 and the colour comes out as #e9823f.
  const double f = most == 1 ? 1.0 : static_cast<double>(n - 1) / static_cast<double>(most - 1);
  const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", mix(0xff, 0xd3), mix(0xd5, 0x2f), mix(0x4f, 0x2f));
  return buf;
}

// The values a scale of 1 to `most` shows in its legend: each one up to six, else five spread over it.
std::vector<uint64_t> ScaleSteps(uint64_t most) {
  std::vector<uint64_t> steps;
  // A `most` of 0 also ends here, with no steps, so a legend then shows only its swatch for none.
  if (most <= 6) {
    for (uint64_t v = 1; v <= most; ++v) steps.push_back(v);
    return steps;
  }
  for (int i = 0; i <= 4; ++i) {
    // Four equal strides from 1 to `most`, each rounded to a whole count, so both ends are always
    // in the legend. For most = 10 the values are 1, 3, 6, 8 and 10.
    const uint64_t v = 1 + static_cast<uint64_t>(std::lround(static_cast<double>(most - 1) * i / 4.0));
    if (steps.empty() || steps.back() != v) steps.push_back(v);
  }
  return steps;
}

// The milliseconds since 1970 of a record's time ("2026-12-23T20:00:00.000Z"), if it is one.
std::optional<int64_t> UnixMillis(std::string_view t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, n = 0;
  // sscanf needs a terminated string, which a string_view does not promise, hence the copy; the
  // cap keeps an overlong field from being copied whole.
  const std::string text(t.substr(0, 40));
  // %n stores how many characters were read but does not add to sscanf's return value, so a full
  // match is 6, not 7. Whatever follows the seconds is checked by hand below.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6) return std::nullopt;
  std::string_view rest = std::string_view(text).substr(static_cast<size_t>(n));
  // After the seconds either a bare Z or a fraction of exactly three digits and Z is taken.
  // Anything else, such as an offset of +01:00, gives no value, and the callers then show the
  // record's own text.
  if (rest.size() == 5 && rest[0] == '.' && rest[4] == 'Z') {
    for (const char c : rest.substr(1, 3)) {
      if (c < '0' || c > '9') return std::nullopt;
      ms = ms * 10 + (c - '0');
    }
  } else if (rest != "Z") {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() knows the lengths of the months and leap years, so 30 February is refused. A second of 60
  // is let through for leap seconds and simply runs on into the next minute.
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // sys_days counts days since 1970 in UTC, so no local zone enters here. 1970-01-02T00:00:01.500Z
  // gives 86401500.
  const auto at = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
  return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

constexpr const char* kFullTime = "%Y-%m-%d %H:%M:%S %Z";

// What a box's runs came to, the worst first: the first of these that one of its runs had is the box's verdict.
enum class Verdict { Failed, CutShort, Interrupted, Void, Lost, NotTested, Other, Passed };
// Ties a verdict to its two texts: `word` is compared with end records and becomes the CSS class
// of a row, `shown` is what the reader sees.
struct VerdictRow {
  Verdict verdict;
  std::string_view word;   // the end record's result it stands for (its class on the page)
  std::string_view shown;  // what the page says
};
// The rows must stand in the order of the enum, since RowOf uses the verdict's value as an index.
// The same order decides which verdict wins in Note and how the counts of a box's runs are listed
// in Boxes.
constexpr VerdictRow kVerdicts[] = {
    {Verdict::Failed, schema::TextOf(schema::kRunResults, RunOutcome::Fail), "failed"},
    {Verdict::CutShort, "cut-short", "cut short"},
    {Verdict::Interrupted, schema::TextOf(schema::kRunResults, RunOutcome::Interrupted), "interrupted"},
    {Verdict::Void, schema::TextOf(schema::kRunResults, RunOutcome::Void), "void"},
    {Verdict::Lost, schema::TextOf(schema::kRunResults, RunOutcome::Lost), "lost"},
    {Verdict::NotTested, schema::kNoAnswer, "not tested"},
    {Verdict::Other, "other", "ended"},
    {Verdict::Passed, schema::TextOf(schema::kRunResults, RunOutcome::Pass), "passed"},
};
constexpr size_t kVerdictCount = std::size(kVerdicts);

const VerdictRow& RowOf(Verdict v) { return kVerdicts[static_cast<size_t>(v)]; }

// Sorts one run into one verdict; the order of the tests matters. Not tested comes first, then
// failures, then a missing end, and only after that is the end record's result looked up by its
// word.
Verdict VerdictOf(const RunSummary& run) {
  if (run.NotTested() || (run.ended && run.endResult == schema::kTooFast)) return Verdict::NotTested;
  // Failures seen are the box's failures, however the run ended after them.
  if (run.tally.bad > 0 || (run.ended && run.endResult == RowOf(Verdict::Failed).word)) return Verdict::Failed;
  // From here on the run has an end record, so endResult can be relied on to hold its result. A
  // run without one but with failed passes has already been returned as Failed.
  if (!run.ended) return Verdict::CutShort;
  for (const VerdictRow& row : kVerdicts) {
    // CutShort and NotTested are decided by the tests above and not by an end record's word, so
    // their rows are skipped. A result that matches no remaining row falls through to Other.
    if (row.verdict != Verdict::CutShort && row.verdict != Verdict::NotTested && run.endResult == row.word) {
      return row.verdict;
    }
  }
  return Verdict::Other;
}

// A box as its runs tell it, gathered as they come.
struct BoxRuns {
  // Indexed by the verdict's value, like kVerdicts.
  std::array<uint64_t, kVerdictCount> runs{};
  Verdict verdict = Verdict::Passed;
  uint64_t firstRun = 0;  // the run its verdict is first of
  std::string why;        // of that run: the end's result or reason, where the verdict needs one
  std::string lastTime;   // of its last record
  bool failed = false;    // a pass of it failed
};

// The classes on tr are the `word` values of kVerdicts, so a word changed there needs its rule
// changed here or the row loses its colour. The order numbers put the sections in reading order
// whatever order they were written in; a new section without one would count as 0 and land beside
// the heading.
constexpr const char* kStyle = R"(<style>
body{font:14px/1.4 sans-serif;margin:16px;color:#222;background:#fff}
main{display:flex;flex-direction:column;gap:18px}
h1{order:0;font-size:20px;margin:0}
.made{order:1;color:#444;margin:0}.boxes{order:2}.totals{order:3}.sockets{order:4}.runs{order:5}
h2{font-size:16px;margin:0 0 8px}
table{border-collapse:collapse}
th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
th{background:#eee}td.n{text-align:right}
.boxes td{padding:4px 8px}.boxes td.verdict{font-weight:bold;white-space:nowrap}
tr.pass td{background:#eaf6ea}tr.fail td{background:#fbeaea}tr.no-answer td{background:#eeeeee;color:#555}
tr.lost td{background:#eeeef6}tr.cut-short td,tr.interrupted td,tr.void td,tr.other td{background:#fff4e0}
.boxes td.verdict a{color:inherit}.boxes tr.fail td.verdict{color:#b71c1c}.boxes tr.pass td.verdict{color:#1b5e20}
.runs td{font-size:13px}td.time{white-space:nowrap}
tr.plot td{background:#fff}
.figures{display:flex;flex-wrap:wrap;gap:24px}
figure{margin:0}.figures figure{max-width:300px}figcaption{font-weight:bold;margin-bottom:4px}
.legend{margin:0 0 8px}.legend span.sw{display:inline-block;width:14px;height:14px;border:1px solid #111;vertical-align:middle;margin:0 3px 0 10px}
</style>)";

// The heads of the table of runs, a cell of each row under each; a plot row spans them all.
constexpr std::string_view kRunColumns[] = {"#",      "run",     "box",           "meta",    "host",
                                            "device", "backend", "started",       "ended",   "passes",
                                            "failed", "result",  "first failure", "suspects"};

// The constructor writes the head and opens the table of runs, each Run adds a row to it and files
// the run under its box in boxes_, and End closes the table and writes the sections that need
// every run to be known. Text collects in out_ and leaves through Flush. Run must not be called
// after End, as the table is closed by then.
class PageOutput : public SummaryOutput {
 public:
  // The body has to use facts_, as Made does, because the parameter has been moved from by then.
  // Nothing is handed to write_ yet; the head waits in out_ for the first Flush.
  PageOutput(Write write, SummaryPageFacts facts) : write_(std::move(write)), facts_(std::move(facts)) {
    out_ += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>qzcheck summary</title>\n";
    out_ += kStyle;
    out_ += "</head><body><main>\n<h1>QZ-9100 self-test reports</h1>\n";
    Made();
    out_ += "<section class=\"runs\"><h2>Runs</h2><table><thead><tr>";
    for (const std::string_view name : kRunColumns) out_ += "<th>" + std::string(name) + "</th>";
    out_ += "</tr></thead><tbody>\n";
  }

  void Run(const RunSummary& run, uint64_t number) override {
    const Tally& t = run.tally;
    // A run that was not tested keeps its raw end result in brackets with the reason after it. A
    // run with no end record has no result to show and is called cut short.
    const std::string result = run.NotTested() ? "not tested (" + run.endResult + "): " + run.NotTestedWhy()
                               : run.ended     ? run.endResult
                                               : "cut short";
    std::string first, suspects;
    if (t.first) {
      first = "pass " + std::to_string(t.first->pass) + ", step " + std::to_string(t.first->step);
      // Pin 0 means that the failure names no pin.
      if (t.first->pin != 0) first += ", pin " + std::to_string(t.first->pin);
      for (const int p : t.first->suspects) {
        if (!suspects.empty()) suspects += ' ';
        suspects += std::to_string(p);
      }
    }
    const Verdict verdict = VerdictOf(run);
    Note(run, number, verdict);
    // The keys of --meta, "operator=Ann; order=WO-17".
    std::string meta;
    for (const auto& [key, value] : run.meta) meta += (meta.empty() ? "" : "; ") + key + "=" + value;
    // A box that stopped answering is no failure of it, nor is one that never answered.
    out_ += "<tr id=\"run-" + std::to_string(number) + "\" class=\"" + std::string(RowOf(verdict).word) + "\">";
    // Without an end record, the time of the last record read stands in for the end.
    const std::string last = run.ended ? run.endTime : run.lastTime;
    // These seven cells, the two times and the five cells after them must follow the order of
    // kRunColumns, which heads the table with fourteen columns.
    for (const std::string& cell :
         {std::to_string(number), run.id, run.label, meta, run.host, run.device, run.backend}) {
      out_ += "<td>" + Html(cell) + "</td>";
    }
    out_ += TimeCell(run.time) + TimeCell(last);
    // The failed cell stays empty for a run that was not tested, since a 0 there would read as if
    // passes had been made and had succeeded.
    for (const std::string& cell :
         {std::to_string(t.passes), run.NotTested() ? std::string() : std::to_string(t.bad), result, first, suspects}) {
      out_ += "<td>" + Html(cell) + "</td>";
    }
    out_ += "</tr>\n";
    // The plot is a table row of its own and has to come straight after the row of its run. With a
    // single pass there is no course over time to draw.
    if (!run.plot.pins.empty() && t.passes > 1) Plot(run);
    // Keeps the buffer small over many runs; the check comes between rows, so a row and its plot
    // are handed over together.
    if (out_.size() >= kFlushBytes) Flush();
  }

  // The open table has to be closed before any other section starts. Boxes needs the boxes_ that
  // the calls of Run filled, while the totals and the sockets are drawn from `s` alone.
  void End(const SummaryTotals& s) override {
    out_ += "</tbody></table></section>\n";
    Boxes(s);
    Totals(s);
    Sockets(s);
    out_ += "</main></body></html>\n";
    Flush();
  }

  void Flush() override {
    // write_ is not called with nothing to write, so an extra Flush does no harm.
    if (out_.empty()) return;
    write_(out_);
    out_.clear();
  }

 private:
  // A record's time in the reader's local time, else as the record gives it.
  std::string Local(std::string_view recordTime, const char* format = kFullTime) const {
    const std::optional<int64_t> ms = UnixMillis(recordTime);
    // Two cases fall back to the record's own text: a time that UnixMillis can't read, and facts
    // that came without a localTime function.
    if (!ms || !facts_.localTime) return std::string(recordTime);
    return facts_.localTime(*ms, format);
  }

  // The cell shows the local time and keeps the record's own text in the title, so the exact
  // original can still be read by pointing at it.
  std::string TimeCell(const std::string& recordTime) const {
    if (recordTime.empty()) return "<td></td>";
    return "<td class=\"time\" title=\"" + Html(recordTime) + "\">" + Html(Local(recordTime)) + "</td>";
  }

  // When the page was made, by what, from which reports, and the zone of its times.
  void Made() {
    // Only the first twelve reports are named, to keep the line readable; with 15 reports it ends
    // in "and 3 more".
    constexpr size_t kFilesNamed = 12;
    out_ += "<p class=\"made\">Made ";
    if (facts_.localTime) {
      out_ += Html(facts_.localTime(facts_.madeUnixMillis, kFullTime));
    } else {
      out_ += Html(Iso8601Utc(facts_.madeUnixMillis));
    }
    out_ += " by qzcheck " + Html(facts_.version) + " from " + Count(facts_.files.size(), "report", "reports");
    for (size_t i = 0; i < facts_.files.size() && i < kFilesNamed; ++i) {
      out_ += std::string(i == 0 ? ": " : ", ") + "<code>" +
              Html(facts_.files[i] == "-" ? "standard input" : facts_.files[i]) + "</code>";
    }
    if (facts_.files.size() > kFilesNamed)
      out_ += " and " + std::to_string(facts_.files.size() - kFilesNamed) + " more";
    out_ += ".<br>";
    if (facts_.localTime) {
      // The zone named here is the one in force when the page was made. Each full time carries its
      // own %Z besides, which matters for records from the other side of a clock change.
      out_ += "Times are this computer's local time (" + Html(facts_.localTime(facts_.madeUnixMillis, "%Z, UTC%z")) +
              "); the reports' own times (UTC) show when the pointer rests on one.";
    } else {
      out_ += "Times are as the reports give them (UTC).";
    }
    out_ += "</p>\n";
  }

  // Adds a run to its box. The counts and the last time change with every run, while the verdict,
  // its run number and its reason change together, and only when the run is worse than all before
  // it.
  void Note(const RunSummary& run, uint64_t number, Verdict verdict) {
    // The first run of a box creates its entry. Boxes looks the entry up again by the box name in
    // the totals, so Box() has to give that same name.
    BoxRuns& b = boxes_[run.Box()];
    ++b.runs[static_cast<size_t>(verdict)];
    b.lastTime = run.ended ? run.endTime : run.lastTime;
    if (run.tally.bad > 0) b.failed = true;
    // A smaller value is a worse verdict, and an equal one doesn't replace the first. For runs
    // that passed, were lost, passed and were lost again, the box stays at lost with run 2. The
    // test on firstRun lets the very first run in even if it passed, as the verdict starts out as
    // Passed.
    if (b.firstRun != 0 && verdict >= b.verdict) return;
    b.verdict = verdict;
    b.firstRun = number;
    switch (verdict) {
      case Verdict::NotTested:
        // VerdictOf also gives this verdict to runs that ended as too fast, for which NotTested()
        // may be false; those are explained by their end result.
        b.why = run.NotTested() ? run.NotTestedWhy() : "the end record says " + run.endResult;
        break;
      case Verdict::CutShort:
        b.why = "its report ends before the run's end (last record " + Local(run.lastTime) + ")";
        break;
      case Verdict::Lost:
        b.why = "the box stopped answering (" + Local(run.endTime) + ")";
        break;
      case Verdict::Interrupted:
        b.why = "stopped before its end (" + Local(run.endTime) + ")";
        break;
      case Verdict::Void:
        b.why = "a wait overran: the run says nothing of the box";
        break;
      case Verdict::Other:
        b.why = "the end record says " + run.endResult;
        break;
      case Verdict::Failed:
      case Verdict::Passed:
        // An earlier, milder verdict may have left its reason here. For a failed box, Boxes builds
        // the text from the tally instead.
        b.why.clear();
    }
  }

  // Runs without a label share the empty name. If that is the only box, there is nothing to tell
  // apart and the row is called "All runs".
  static std::string BoxName(const std::string& box, size_t boxes) {
    return box.empty() ? (boxes == 1 ? "All runs" : "Runs with no label") : box;
  }

  // The diagnoses of a box's --diagnose runs, each with its runs: "stuck-low=17 (2)".
  static std::string DiagnosesOf(const Tally& t) {
    std::string text;
    for (const auto& [diagnosis, runs] : t.diagnoses) {
      text += (text.empty() ? "" : "; ") + diagnosis + " (" + std::to_string(runs) + ")";
    }
    return text;
  }

  // One row a box, in the order they were first met: its verdict, its suspects, why, and its runs.
  void Boxes(const SummaryTotals& s) {
    out_ +=
        "<section class=\"boxes\"><h2>Boxes</h2><table><thead><tr><th>box</th><th>verdict</th>"
        "<th>suspect pins (failures)</th><th>first failure, or why</th><th>runs</th><th>passes</th>"
        "<th>failed</th><th>last record</th><th>diagnosis</th></tr></thead><tbody>\n";
    for (const BoxTally& bt : s.boxes) {
      const BoxRuns& b = boxes_[bt.box];
      const Tally& t = bt.tally;
      const VerdictRow& row = RowOf(b.verdict);
      std::string pins, why = b.why;
      if (b.verdict == Verdict::Failed) {
        std::vector<std::pair<uint32_t, int>> blamed;
        // Pins count from 1, so the pin number itself is the index and element 0 is passed over.
        for (int pin = 1; pin <= kSocketPins; ++pin) {
          if (t.blamed[pin] > 0) blamed.emplace_back(t.blamed[pin], pin);
        }
        // Most blamed first. The list was built in pin order and the sort is stable, so pins with
        // equal counts stay in that order: 3 (2), 7 (5), 9 (2) becomes 7 (5), 3 (2), 9 (2).
        std::stable_sort(blamed.begin(), blamed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [n, pin] : blamed)
          pins += (pins.empty() ? "" : ", ") + std::to_string(pin) + " (" + std::to_string(n) + ")";
        // A box can be Failed by its end record alone, with no failure detail in the tally. This
        // text stands for that case and is replaced below once a first failure is known.
        why = "the end record says " + std::string(row.word) + "; no failed step was recorded";
        if (t.first) {
          why = "pass " + std::to_string(t.first->pass) + ", step " + std::to_string(t.first->step) + " " +
                t.first->name + (t.first->pin != 0 ? ", pin " + std::to_string(t.first->pin) : "");
        }
      }
      // Follows the order of kVerdicts, so the worst come first, as in "1 failed, 3 passed";
      // verdicts that no run had are left out.
      std::string runs;
      for (const VerdictRow& v : kVerdicts) {
        const uint64_t n = b.runs[static_cast<size_t>(v.verdict)];
        if (n > 0) runs += (runs.empty() ? "" : ", ") + std::to_string(n) + " " + std::string(v.shown);
      }
      out_ += "<tr class=\"" + std::string(row.word) + "\"><td>" + Html(BoxName(bt.box, s.boxes.size())) +
              "</td><td class=\"verdict\"><a href=\"#run-" + std::to_string(b.firstRun) + "\">" +
              std::string(row.shown) + "</a></td><td>" + Html(pins) + "</td><td>" + Html(why) + "</td><td>" +
              Html(runs) + "</td><td class=\"n\">" + std::to_string(t.passes) + "</td><td class=\"n\">" +
              std::to_string(t.bad) + "</td>" + TimeCell(b.lastTime) + "<td>" + Html(DiagnosesOf(t)) + "</td></tr>\n";
    }
    out_ += "</tbody></table></section>\n";
  }

  // One sentence built from clauses; the rarer ones appear only when their count is above 0. Every
  // run that did not pass is counted under "not", those not tested included, which is why their
  // number follows in brackets.
  void Totals(const SummaryTotals& s) {
    const Tally& t = s.total;
    out_ += "<section class=\"totals\"><h2>Total</h2><p>" + Count(t.runs, "run", "runs") + " in " +
            Count(s.files, "report", "reports") + ", " + std::to_string(s.passed) + " passed, " +
            std::to_string(t.runs - s.passed) + " not";
    if (t.notTested > 0) out_ += " (" + std::to_string(t.notTested) + " not tested: no box answered)";
    out_ += "; " + Count(t.passes, "pass", "passes") + ", " + std::to_string(t.bad) + " failed";
    if (t.lostRuns > 0) out_ += "; " + Count(t.lostRuns, "run", "runs") + " lost (the box stopped answering)";
    if (t.cutShort > 0) out_ += "; " + Count(t.cutShort, "run", "runs") + " cut short";
    if (s.leftOut > 0) out_ += "; " + std::to_string(s.leftOut) + " runs read twice left out";
    if (s.lines.notRead > 0) out_ += "; " + std::to_string(s.lines.notRead) + " lines not read";
    if (s.filesNotRead > 0) out_ += "; " + std::to_string(s.filesNotRead) + " files could not be read";
    out_ += ".</p></section>\n";
  }

  // The boxes' sockets on one scale, with its legend: those of the boxes that failed, or all.
  void Sockets(const SummaryTotals& s) {
    std::vector<const BoxTally*> drawn;
    size_t clean = 0;
    uint32_t most = 0;
    for (const BoxTally& b : s.boxes) {
      // A box counts as untested only if none of its runs got an answer; one tested run is enough
      // to have its socket considered.
      const bool untested = b.tally.notTested == b.tally.runs;
      // With allSockets set nothing is skipped, so `clean` stays 0 and the hint below is not
      // written. Otherwise untested boxes are left out without being counted as clean, since
      // nothing is known of them.
      if (!facts_.allSockets && (untested || b.tally.bad == 0)) {
        if (!untested) ++clean;
        continue;
      }
      drawn.push_back(&b);
      // The highest count over all the drawn boxes, found before any is drawn, so that a colour
      // means the same number in every socket.
      for (int pin = 1; pin <= kSocketPins; ++pin) most = std::max(most, b.tally.blamed[pin]);
    }
    out_ += "<section class=\"sockets\"><h2>Sockets</h2>\n";
    if (!drawn.empty()) {
      out_ +=
          "<p class=\"legend\">Failures charged to each pin (the suspects where a record names them, else the pin "
          "read wrong), one scale for every socket:<span class=\"sw\" style=\"background:" +
          Heat(0, most) + "\"></span>none";
      for (const uint64_t v : ScaleSteps(most)) {
        out_ += "<span class=\"sw\" style=\"background:" + Heat(v, most) + "\"></span>" + std::to_string(v);
      }
      out_ += "; a ring around a pin: the candidates of a --diagnose run name it</p>\n";
    }
    if (clean > 0) {
      out_ += "<p>" + Count(clean, "box", "boxes") + " without a failed pass not drawn" +
              " (<code>--sockets=all</code> draws every box's socket).</p>\n";
    }
    out_ += "<div class=\"figures\">\n";
    // One socket a box: the failures of two boxes are never drawn on one.
    for (const BoxTally* b : drawn) Socket(BoxName(b->box, s.boxes.size()), b->tally, most);
    out_ += "</div></section>\n";
  }

  // The 40-pin ZIF socket seen from above, as the program draws it: pin 1 at
  // the top left, 1-20 down the left row, 21-40 up the right, the lever at the top.
  void Socket(const std::string& name, const Tally& t, uint32_t most) {
    // A box that never answered was not tested: no socket, as a clean one would say it passed.
    if (t.notTested == t.runs) {
      out_ += "<figure class=\"untested\"><figcaption>" + Html(name) + ": not tested (" + Count(t.runs, "run", "runs") +
              ")</figcaption><p>" + Html(t.notTestedWhy) + "</p></figure>\n";
      return;
    }
    out_ += "<figure><figcaption>" + Html(name) + ": failures at each pin (" + Count(t.runs, "run", "runs") + ", " +
            (t.notTested > 0 ? std::to_string(t.notTested) + " not tested, " : "") +
            Count(t.bad, "failed pass", "failed passes") + ")</figcaption>\n";
    out_ +=
        "<svg width=\"260\" height=\"610\" viewBox=\"0 0 260 610\" "
        "role=\"img\">\n"
        "<rect x=\"168\" y=\"8\" width=\"14\" height=\"56\" rx=\"4\" fill=\"#90a4ae\"/>"
        "<rect x=\"60\" y=\"60\" width=\"140\" height=\"540\" rx=\"6\" fill=\"#37474f\"/>"
        "<circle cx=\"74\" cy=\"70\" r=\"4\" fill=\"#ffffff\"/>\n";
    // Each turn draws the two pins that face each other: 1 and 40 in the first row, 20 and 21 in
    // the last. The rows lie 25 apart, from y = 85 to y = 560, within the body that ends at 600.
    for (int row = 0; row < kSocketSide; ++row) {
      const int y = 85 + 25 * row;
      for (const int pin : {row + 1, kSocketPins - row}) {
        const bool left = pin <= kSocketSide;
        const int x = left ? 90 : 170;
        char buf[400];
        // The pin number goes outside the body, at 52 on the left and 208 on the right, anchored
        // so that it grows away from it. The 4 added to y lowers the baseline so that the text
        // looks centred on the pin.
        std::snprintf(buf, sizeof buf,
                      "<circle cx=\"%d\" cy=\"%d\" r=\"9\" fill=\"%s\" stroke=\"#111\"><title>pin %d: %u</title>"
                      "</circle><text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"%s\">%d</text>",
                      x, y, Heat(t.blamed[pin], most).c_str(), pin, t.blamed[pin], left ? 52 : 208, y + 4,
                      left ? "end" : "start", pin);
        out_ += buf;
        // The ring is wider than the pin and unfilled, so the heat colour still shows inside it.
        // It is independent of the failures: a diagnosed pin with none gets a ring around grey.
        if (t.diagnosed[pin] > 0) {
          std::snprintf(buf, sizeof buf,
                        "<circle class=\"diagnosed\" cx=\"%d\" cy=\"%d\" r=\"12\" fill=\"none\" stroke=\"#1e88e5\" "
                        "stroke-width=\"3\"><title>pin %d: named by %u diagnoses</title></circle>",
                        x, y, pin, t.diagnosed[pin]);
          out_ += buf;
        }
        // The count is written on the inner side of the pin, white on the dark body; a zero is
        // left out to keep the drawing readable.
        if (t.blamed[pin] > 0) {
          std::snprintf(buf, sizeof buf,
                        "<text x=\"%d\" y=\"%d\" font-size=\"11\" fill=\"#fff\" text-anchor=\"%s\">%u</text>",
                        left ? 104 : 156, y + 4, left ? "start" : "end", t.blamed[pin]);
          out_ += buf;
        }
      }
      out_ += "\n";
    }
    out_ += "</svg></figure>\n";
  }

  // A burn-in's failures over its passes: a row for each pin, a column for
  // each stretch of passes, under them the passes and the time of day (the
  // times between the start and the end as if every pass took as long).
  void Plot(const RunSummary& run) {
    const FailurePlot& p = run.plot;
    constexpr int kLeft = 64, kRow = 16, kWide = 512;
    // Rounds up, so a last stretch that is only partly filled still gets a column: 1000 passes at
    // 64 a column make 16. binPasses must not be 0, and every pin's bins must hold at least this
    // many entries, as the loop below indexes them by column.
    const auto columns = static_cast<int>((p.lastPass + p.binPasses - 1) / p.binPasses);
    // The columns share 512 pixels but are never narrower than 8, so a plot of more than 64
    // columns grows wider instead. 16 columns are 32 pixels each.
    const int cell = std::max(8, kWide / std::max(columns, 1));
    uint32_t most = 0;
    // The maximum is taken over this run only, so the colours of two plots, or of a plot and a
    // socket, can't be compared without their legends. The bins of a pin must not be empty, as the
    // result of max_element is dereferenced.
    for (const auto& [pin, bins] : p.pins) most = std::max(most, *std::max_element(bins.begin(), bins.end()));
    const int axis = kRow * static_cast<int>(p.pins.size()) + 4;
    // The 40 pixels under the axis hold two lines of labels, the passes and below them the times.
    const int height = axis + 40;
    const int width = kLeft + cell * columns + 60;
    const std::optional<int64_t> from = UnixMillis(run.time);
    const std::optional<int64_t> to = UnixMillis(run.ended ? run.endTime : run.lastTime);
    // Times are drawn only if both ends can be read, do not run backwards and can be turned into
    // local time; otherwise the axis shows passes alone.
    const bool timed = from && to && *to >= *from && facts_.localTime;
    out_ += "<tr class=\"plot\"><td colspan=\"" + std::to_string(std::size(kRunColumns)) +
            "\"><figure><figcaption>Failures over the passes, by pin (" + Count(p.lastPass, "pass", "passes") + ", " +
            std::to_string(p.binPasses) + " a column" +
            (timed ? "; times of day between the start and the end as if each pass took as long" : "") +
            ")</figcaption>\n";
    out_ += "<p class=\"legend\">Failures of a pin in a column:<span class=\"sw\" style=\"background:" + Heat(0, most) +
            "\"></span>none";
    for (const uint64_t v : ScaleSteps(most)) {
      out_ += "<span class=\"sw\" style=\"background:" + Heat(v, most) + "\"></span>" + std::to_string(v);
    }
    out_ += "</p>\n";
    char buf[400];
    std::snprintf(buf, sizeof buf, "<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">", width, height,
                  width, height);
    out_ += buf;
    int row = 0;
    for (const auto& [pin, bins] : p.pins) {
      const int y = row * kRow;
      std::snprintf(buf, sizeof buf,
                    "<text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"end\">pin %d</text>"
                    "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f4f4f4\"/>",
                    kLeft - 6, y + 12, pin, kLeft, y + 2, cell * columns, kRow - 4);
      out_ += buf;
      for (int c = 0; c < columns; ++c) {
        if (bins[static_cast<size_t>(c)] == 0) continue;
        // Passes count from 1. With 64 a column, column 2 covers 129 to 192, and the last one of
        // 1000 passes is cut to 961 to 1000 by the min below.
        const uint32_t first = static_cast<uint32_t>(c) * p.binPasses + 1;
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"><title>pin %d: %u in passes "
                      "%u-%u</title></rect>",
                      kLeft + c * cell, y + 2, std::max(cell - 1, 1), kRow - 4,
                      Heat(bins[static_cast<size_t>(c)], most).c_str(), pin, bins[static_cast<size_t>(c)], first,
                      std::min(p.lastPass, first + p.binPasses - 1));
        out_ += buf;
      }
      ++row;
    }
    std::snprintf(buf, sizeof buf, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#444\"/>", kLeft, axis,
                  kLeft + cell * columns, axis);
    out_ += buf;
    // Ticks at the start, the end and the quarters between, each with the passes done and the time then.
    const bool days = timed && Local(run.time, "%F") != Local(run.ended ? run.endTime : run.lastTime, "%F");
    // A value that no tick has at the start, so the tick at 0 is drawn.
    uint32_t previous = UINT32_MAX;
    for (int q = 0; q <= 4; ++q) {
      const auto done = static_cast<uint32_t>(std::lround(static_cast<double>(p.lastPass) * q / 4.0));
      // In a short run, quarters can round to the same pass. For 3 passes they come to 0, 1, 2, 2
      // and 3, and the second 2 is dropped so that labels don't print over each other.
      if (done == previous) continue;
      previous = done;
      // Placed by passes and not by columns, so the end tick stops short of the axis when the last
      // column is partly filled: at 32 pixels for 64 passes, pass 1000 lies at 500 of 512.
      const int x = kLeft + static_cast<int>(std::lround(static_cast<double>(cell) * done / p.binPasses));
      const char* anchor = q == 0 ? "start" : q == 4 ? "end" : "middle";
      const std::string passText = q == 0 ? "start" : "pass " + std::to_string(done);
      std::snprintf(buf, sizeof buf,
                    "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#444\"/>"
                    "<text x=\"%d\" y=\"%d\" font-size=\"11\" text-anchor=\"%s\">%s</text>",
                    x, axis, x, axis + 4, x, axis + 16, anchor, passText.c_str());
      out_ += buf;
      if (timed) {
        // A straight line between start and end by share of passes: for a run from 20:00 to 22:00,
        // pass 250 of 1000 falls at 20:30. The max keeps a lastPass of 0 from dividing by zero.
        const int64_t at = *from + static_cast<int64_t>(std::llround(static_cast<double>(*to - *from) * done /
                                                                     std::max<uint32_t>(p.lastPass, 1)));
        const std::string when = facts_.localTime(at, days ? "%m-%d %H:%M" : "%H:%M");
        std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" font-size=\"11\" fill=\"#555\" text-anchor=\"%s\">", x,
                      axis + 30, anchor);
        out_ += buf;
        // The ~ marks a time worked out by that line, unlike the start and the end, which come
        // from records.
        out_ += (q == 0 || q == 4 ? "" : "~") + Html(when) + "</text>";
      }
    }
    out_ += "</svg></figure></td></tr>\n";
  }

  Write write_;
  SummaryPageFacts facts_;
  std::string out_;
  // Keyed by the run's Box(); filled by Note as runs come and read by Boxes at the end.
  std::unordered_map<std::string, BoxRuns> boxes_;
};

}  // namespace

// PageOutput is local to this file, so this is how other code gets one. The caller owns the result
// and must call End to complete the page, since the closing tags and the last of the buffer are
// written there.
std::unique_ptr<SummaryOutput> MakeSummaryPage(SummaryOutput::Write write, SummaryPageFacts facts) {
  return std::make_unique<PageOutput>(std::move(write), std::move(facts));
}

}  // namespace qz
