// SPDX-License-Identifier: GPL-2.0-or-later
// The summary of reports: which records make which runs, what is counted,
// and the lines the summary prints for them.
#include "report/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "report/report.h"
#include "selftest/sequence.h"

namespace qz {
namespace {

// The report of qzcheck 1.0.0 for a single run that failed (no schema, no run id).
const std::string kOneZeroSingle =
    R"({"event":"start","time":"2026-12-22T11:16:27.563Z","version":"1.0.0","backend":"sim","address":"0x278","variant":1,"mode":"single"})"
    "\n"
    R"({"event":"step","time":"2026-12-22T11:16:27.899Z","pass":1,"step":1,"name":"TTL I/O test","result":"ok","pin":null})"
    "\n"
    R"({"event":"step","time":"2026-12-22T11:16:29.271Z","pass":1,"step":2,"name":"0.1u CAP pins test","result":"ok","pin":null})"
    "\n"
    R"({"event":"step","time":"2026-12-22T11:16:29.865Z","pass":1,"step":3,"name":"GND pins test","result":"bad","pin":20})"
    "\n"
    R"({"event":"pass","time":"2026-12-22T11:16:29.866Z","pass":1,"result":"bad","seconds":2.302})"
    "\n"
    R"({"event":"end","time":"2026-12-22T11:16:29.866Z","result":"fail","passes":0,"seconds":2.304})"
    "\n";

// A failing step of a loop: where, and what its record may add.
struct Failing {
  // The defaults are what an empty `{}` in a case's map stands for: step 3 failing at pin 20 with
  // no evidence. So `{3, {}}` makes pass 3 fail there, and the expected facts show it as "charged
  // 20".
  int step = 3;
  int pin = 20;
  std::string evidence;  // more fields of the step record, each with its leading comma
};

// A loop's records as this program writes them: `passes` passes of ten
// steps, the passes in `failing` failing (and going on, as a loop that keeps
// going does), an end record unless cut short. `run` is the run id, or empty.
std::string Loop(uint32_t passes, const std::map<uint32_t, Failing>& failing, const std::string& run = "",
                 bool ended = true, int minute = 0) {
  // The fragment carries its own leading comma so that it can follow the time in each record. With
  // an empty run the field is left out altogether, not written as an empty text, so the reader has
  // only the order of the lines to tell such runs apart.
  const std::string id = run.empty() ? "" : ",\"run\":" + JsonString(run);
  char time[64];
  // The stamp is made up from the pass and step alone; it does not follow the 7.5 seconds a pass
  // claims to last. Passes 0 to 5 share the same base second, so pass 2, step 1 is 00:00:01 and
  // pass 11, step 3 is 00:00:04. The expected lines quote these values, so a change to the formula
  // changes them too.
  auto at = [&](uint32_t pass, int step) {
    // The quotes are part of the result, so callers splice it in as a finished JSON text. The
    // seconds stay below 60: at most 59 / 6 = 9 from the pass plus 10 from the step. `minute`
    // shifts the whole run, so 30 starts it at 00:30:00.
    std::snprintf(time, sizeof time, "\"2026-12-23T%02d:%02d:%02d.000Z\"", minute / 60, minute % 60 + pass / 60,
                  static_cast<int>(pass % 60) / 6 + step);
    // The buffer is shared by all calls, so the stamp is copied out before the next call
    // overwrites it.
    return std::string(time);
  };
  // Pass 0 and step 0 give the start record the bare minute as its time. The priority and slice
  // written here come back in the summary as "priority nice:-20, slice 100 us".
  std::string text = "{\"event\":\"start\",\"time\":" + at(0, 0) + id + ",\"schema\":2" +
                     R"(,"version":"1.1.0","backend":"ppdev","address":"0x378","variant":1,"mode":"loop",)" +
                     R"("priority":"nice:-20","slice_us":100})" + "\n";
  // Counts the passes that did not fail. The end record reports this number as its passes, not the
  // number of passes run.
  uint32_t ok = 0;
  for (uint32_t pass = 1; pass <= passes; ++pass) {
    const auto f = failing.find(pass);
    // A failing pass ends at its failing step and has no records for the steps after it. A good
    // pass therefore takes 11 lines and a failing one its step plus 1. The twelve-pass case has 9
    // good passes (99 lines), failures at steps 3, 5 and 3 (4 + 6 + 4 = 14 lines), a start and an
    // end: 115 records.
    const int last = f != failing.end() ? f->second.step : 10;
    for (int step = 1; step <= last; ++step) {
      // Only the last step written of a failing pass is bad; the steps before it are ok with a
      // null pin.
      const bool bad = f != failing.end() && step == last;
      // Each step gets the same name whatever its number. Expected lines such as "step 5 (TTL I/O
      // test)" thus show that the summary takes a step's name from the record and not from the
      // sequence. Evidence goes straight after the pin, inside the same object.
      text += "{\"event\":\"step\",\"time\":" + at(pass, step) + id + ",\"pass\":" + std::to_string(pass) +
              ",\"step\":" + std::to_string(step) + ",\"name\":\"TTL I/O test\",\"result\":\"" +
              (bad ? "bad\",\"pin\":" + std::to_string(f->second.pin) + f->second.evidence
                   : std::string("ok\",\"pin\":null")) +
              "}\n";
    }
    ok += f == failing.end() ? 1 : 0;
    // The pass record has the time of step 10 even when the pass failed earlier, and always 7.5
    // seconds. It repeats the result of the steps, which the reader must not count as a second
    // failure: one failing pass gives "1 bad, failures 1".
    text += "{\"event\":\"pass\",\"time\":" + at(pass, 10) + id + ",\"pass\":" + std::to_string(pass) +
            ",\"result\":\"" + (f == failing.end() ? "ok" : "bad") + "\",\"seconds\":7.5}\n";
  }
  // Without the end record the reader has to report the run as cut short, whether the text stops
  // there or another start record follows.
  if (ended) {
    // One failing pass is enough for the result "fail", though the loop went on after it. The
    // seconds are written with six decimals, such as 22.500000 for three passes.
    text += "{\"event\":\"end\",\"time\":" + at(passes, 10) + id + ",\"result\":\"" +
            (failing.empty() ? "pass" : "fail") + "\",\"passes\":" + std::to_string(ok) +
            ",\"seconds\":" + std::to_string(passes * 7.5) + "}\n";
  }
  return text;
}

// The lines of a text in the order given, taking one line from each.
std::vector<std::string> Lines(const std::string& text) {
  // The line breaks are not part of the lines. A final newline adds no empty line at the end,
  // because the loop stops once start reaches the size, but an empty line in the middle is kept:
  // "a\n\nb\n" gives "a", "" and "b". The expected summaries rely on this, as one of them wants an
  // empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // On a last line without a newline, end is npos and the length a huge number; substr cuts it
    // down to what is left of the text.
    lines.push_back(text.substr(start, end - start));
    // This has to come before the step to the next line: npos + 1 wraps round to 0, and the loop
    // would start again at the beginning without end.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Interleaves two texts line by line, as two runs written to one file at once.
std::string Interleave(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = Lines(a), lb = Lines(b);
  std::string out;
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    if (i < la.size()) out += la[i] + "\n";
    if (i < lb.size()) out += lb[i] + "\n";
  }
  return out;
}

// The facts the reader took from the reports, in a line per run.
std::string Facts(const ReportRuns& r) {
  // The head holds the counts over all the reports together. Everything after it is optional, so
  // reports without runs and without refused lines give this one line only.
  std::string out = "records " + std::to_string(r.lines.records) + ", not read " + std::to_string(r.lines.notRead);
  for (const RunSummary& run : r.runs) {
    const Tally& t = run.tally;
    // Starts each run on a new line with the place of its start record. The id is shown only if
    // there is one, and a run without an end record says "cut short" where others show their
    // result.
    out += "\n" + run.where + (run.id.empty() ? "" : " id " + run.id) + " schema " + std::to_string(run.schema) +
           (run.ended ? " " + run.endResult : " cut short") + ": passes";
    // This order is fixed and shows in the expected texts, for example "passes 1 unfinished 1 ok".
    // Counts of zero are left out below, so a run in which no pass was counted reads just
    // "passes".
    const std::pair<const char*, uint64_t> results[] = {
        {"unfinished", t.unfinished}, {"ok", t.ok}, {"bad", t.bad}, {"void", t.voids}};
    for (const auto& [name, n] : results) {
      // Appended, not " " + ...: g++ 12 raises a false -Wrestrict on that in Release builds.
      if (n > 0) out.append(" ").append(std::to_string(n)).append(" ").append(name);
    }
    out += ", failures " + std::to_string(t.failures);
    // The tallies are indexed by pin number, from 1 to 40. For each pin the charge comes before
    // the suspicion, which gives "suspect 11x1, charged 12x1, suspect 12x1" when pin 12 is charged
    // and both 12 and 11 are suspects.
    for (int pin = 1; pin <= 40; ++pin) {
      if (t.charged[pin] != 0) out += ", charged " + std::to_string(pin) + "x" + std::to_string(t.charged[pin]);
      if (t.suspected[pin] != 0) out += ", suspect " + std::to_string(pin) + "x" + std::to_string(t.suspected[pin]);
    }
    // Only `first` is tested, so this relies on the reader setting `last` whenever it sets
    // `first`. With a single failure both name the same line.
    if (t.first) out += ", first " + t.first->where + ", last " + t.last->where;
  }
  // Lists the refused lines that were kept with their reasons. The reader keeps a limited number
  // of them, so the list can be shorter than the count in the head.
  for (const LineNotRead& l : r.lines.notReadFirst) out += "\nnot read " + l.where + ": " + l.why;
  return out;
}

// One row of the table below: the reports that go in, what the reader must make of them, and what
// the summary must print. Keeping facts and lines apart shows whether a failing case went wrong in
// the reading or in the printing.
struct SummaryCase {
  // This becomes part of the test's name, so GoogleTest wants it unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  std::string facts;                                       // Facts() of what was read
  // Other lines may stand between these, so a case names only those it is about. Each must match a
  // whole line, spaces included.
  std::vector<std::string> lines;                          // lines the summary holds, in this order
};

// GoogleTest finds this overload through the namespace of the type and uses it to show the
// parameter in its messages, in place of a dump of the object's bytes.
void PrintTo(const SummaryCase& c, std::ostream* os) {
  *os << c.name << ": " << c.files.size() << " file(s) -> " << c.facts;
}

class SummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, ReadsTheRunsAndSumsThemUp) {
  const SummaryCase& c = GetParam();
  std::vector<ReportText> reports;
  for (const auto& [name, text] : c.files) reports.push_back({name, text});
  const ReportRuns runs = ReadReports(reports);
  // An EXPECT and not an ASSERT, so that wrong facts do not hide what the summary made of them.
  EXPECT_EQ(Facts(runs), c.facts);
  const std::string text = SummaryText(runs);
  const std::vector<std::string> lines = Lines(text);
  // The search goes forward only, from where the previous wanted line was found. A line that is
  // present but too early counts as missing. After one line is missing the place stays at the end,
  // so the wanted lines after it are reported as missing too; the first message is the one to look
  // at.
  size_t at = 0;
  for (const std::string& want : c.lines) {
    while (at < lines.size() && lines[at] != want) ++at;
    EXPECT_LT(at, lines.size()) << "no line (in this order): " << want << "\nin:\n" << text;
    at = std::min(at, lines.size());
  }
  // Has to stop the test here, because back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // Checked for every case, whatever its reports contain. The cases with control characters in
  // their texts depend on it: an escape character from a record must not get through to a
  // terminal.
  EXPECT_EQ(text.find_first_of("\r\x1b\t"), std::string::npos) << text;
}

// A loop whose box stopped answering in its second pass, as this program records it.
const std::string kLostRun =
    R"({"event":"start","time":"2026-12-24T00:00:00.000Z","run":"L","schema":2,"version":"1.1.0","backend":"ppdev",)"
    R"("address":"0x378","variant":1,"mode":"loop","label":"SN-7"})"
    "\n"
    R"({"event":"step","time":"2026-12-24T00:00:01.000Z","run":"L","pass":1,"step":1,"name":"TTL I/O test","result":"ok","pin":null})"
    "\n"
    R"({"event":"pass","time":"2026-12-24T00:00:07.000Z","run":"L","pass":1,"result":"ok","seconds":7.5})"
    "\n"
    R"({"event":"step","time":"2026-12-24T00:00:09.000Z","run":"L","pass":2,"step":5,"name":"VHH pins test","result":"lost","pin":null})"
    "\n"
    R"({"event":"pass","time":"2026-12-24T00:00:10.000Z","run":"L","pass":2,"result":"lost","seconds":2.5})"
    "\n"
    R"({"event":"end","time":"2026-12-24T00:00:10.000Z","run":"L","result":"lost","passes":1,"seconds":10,)"
    R"("reason":"ppdev: /dev/parport0: the port went away, a write to it failed"})"
    "\n";

// A step record of a step the sequence does not have.
const std::string kStepPastTheLast =
    R"({"event":"step","pass":1,"step":)" + std::to_string(kSelfTestSteps + 1) + R"(,"result":"ok","pin":null})";
// The numbers are plain decimals here, while the summary prints them in hex: register 226 as 0xE2
// and read 8 as 0x08. Pin 20 is only a suspect, so it is tallied apart from the pin the step
// charges, which is pin 1 in the case that uses this.
const std::string kEvidence = R"(,"register":226,"expected":0,"read":8,"suspects":[20])";

INSTANTIATE_TEST_SUITE_P(
    Reports, SummaryTest,
    ::testing::Values(
        SummaryCase{
            "one_zero_single_run",
            {{"results.jsonl", kOneZeroSingle}},
            "records 6, not read 0\n"
            "results.jsonl:1 schema 1 fail: passes 1 bad, failures 1, charged 20x1, first results.jsonl:4, "
            "last results.jsonl:4",
            {"Run 1, results.jsonl:1: a single run started 2026-12-22T11:16:27.563Z",
             "  backend sim at 0x278, board variant 1, qzcheck 1.0.0, report schema 1",
             "  ended 2026-12-22T11:16:29.866Z: fail, after 2.3 s", "  passes: 1 run, 0 OK, 1 failed",
             "  failures by step:", "    step 3 (GND pins test): 1", "  failures by pin:  charged  suspect",
             "    pin 20                 1        0",
             std::string("  first failure: pass 1 at 2026-12-22T11:16:29.865Z, step 3 (GND pins test), pin 20 ") +
                 "[results.jsonl:4]",
             std::string("  last failure: pass 1 at 2026-12-22T11:16:29.865Z, step 3 (GND pins test), pin 20 ") +
                 "[results.jsonl:4]",
             "  longest stretch without a failure: 0 passes", "  Failures at each pin; the ZIF socket seen from above:",
             "  pin 20: 1 -> | 20 1     o 21 |", "", "Summary of 1 run in 1 report: 6 records"}},
        SummaryCase{
            "keep_going_loop",
            {{"burn-in.jsonl", Loop(12, {{3, {}}, {4, {5, 12, ""}}, {11, {}}})}},
            "records 115, not read 0\n"
            "burn-in.jsonl:1 schema 2 fail: passes 9 ok 3 bad, failures 3, charged 12x1, charged 20x2, "
            "first burn-in.jsonl:26, last burn-in.jsonl:102",
            {"Run 1, burn-in.jsonl:1: a loop started 2026-12-23T00:00:00.000Z",
             std::string("  backend ppdev at 0x378, board variant 1, qzcheck 1.1.0, priority nice:-20, ") +
                 "slice 100 us, report schema 2",
             "  passes: 12 run, 9 OK, 3 failed", "    step 3 (TTL I/O test): 2", "    step 5 (TTL I/O test): 1",
             "    pin 12                 1        0", "    pin 20                 2        0",
             "  longest stretch without a failure: 6 passes (pass 5 to 10)", "  pin 20: 2 -> | 20 2     o 21 |"}},
        SummaryCase{
            "evidence_names_the_suspect",
            {{"e.jsonl", Loop(2, {{2, {1, 1, kEvidence}}})}},
            "records 15, not read 0\n"
            "e.jsonl:1 schema 2 fail: passes 1 ok 1 bad, failures 1, charged 1x1, suspect 20x1, "
            "first e.jsonl:13, last e.jsonl:13",
            {"    pin 1                  1        0", "    pin 20                 0        1",
             std::string(
                 "  first failure: pass 2 at 2026-12-23T00:00:01.000Z, step 1 (TTL I/O test), pin 1; suspect pin ") +
                 "20 (register 0xE2: expected 0x00, read 0x08) [e.jsonl:13]",
             "               |  1 o     o 40 |", "  pin 20: 1 -> | 20 1     o 21 |"}},
        SummaryCase{
            "evidence_as_hex_text",
            {{"h.jsonl",
              Loop(1, {{1, {4, 12, R"(,"register":"0xE1","expected":"0x08","read":"0x0C","suspects":[12,11])"}}})}},
            "records 7, not read 0\n"
            "h.jsonl:1 schema 2 fail: passes 1 bad, failures 1, suspect 11x1, charged 12x1, suspect 12x1, "
            "first h.jsonl:5, last h.jsonl:5",
            {std::string(
                 "  first failure: pass 1 at 2026-12-23T00:00:04.000Z, step 4 (TTL I/O test), pin 12; suspect pins ") +
                 "12, 11 (register 0xE1: expected 0x08, read 0x0C) [h.jsonl:5]",
             "  pin 11: 1 -> | 11 1     o 30 |", "  pin 12: 1 -> | 12 1     o 29 |"}},
        SummaryCase{
            "runs_one_after_another_and_one_cut_short",
            {{"r.jsonl", kOneZeroSingle + Loop(3, {}, "", false) + Loop(2, {}, "", true, 30)}},
            "records 64, not read 0\n"
            "r.jsonl:1 schema 1 fail: passes 1 bad, failures 1, charged 20x1, first r.jsonl:4, last r.jsonl:4\n"
            "r.jsonl:7 schema 2 cut short: passes 3 ok, failures 0\n"
            "r.jsonl:41 schema 2 pass: passes 2 ok, failures 0",
            {"  cut short: no end record; the last record 2026-12-23T00:00:10.000Z [r.jsonl:40]", "  failures: none",
             "  longest stretch without a failure: 3 passes (pass 1 to 3)", "Summary of 3 runs in 1 report: 64 records",
             "Total: 3 runs, 1 passed, 1 cut short", "  passes: 6 run, 5 OK, 1 failed",
             std::string(
                 "  first failure: run 1, pass 1 at 2026-12-22T11:16:29.865Z, step 3 (GND pins test), pin 20 ") +
                 "[r.jsonl:4]",
             "  longest stretch without a failure: 3 passes (run 2, pass 1 to 3)"}},
        SummaryCase{
            "two_runs_at_once_told_apart_by_their_id",
            {{"both.jsonl", Interleave(Loop(3, {{2, {}}}, "a"), Loop(4, {{4, {7, 5, ""}}}, "b", true, 1))}},
            "records 71, not read 0\n"
            "both.jsonl:1 id a schema 2 fail: passes 2 ok 1 bad, failures 1, charged 20x1, "
            "first both.jsonl:29, last both.jsonl:29\n"
            "both.jsonl:2 id b schema 2 fail: passes 3 ok 1 bad, failures 1, charged 5x1, "
            "first both.jsonl:69, last both.jsonl:69",
            {"Run 1 (id a), both.jsonl:1: a loop started 2026-12-23T00:00:00.000Z",
             "Run 2 (id b), both.jsonl:2: a loop started 2026-12-23T00:01:00.000Z", "Total: 2 runs, 0 passed",
             "  passes: 7 run, 5 OK, 2 failed",
             std::string("  last failure: run 2, pass 4 at 2026-12-23T00:01:07.000Z, step 7 (TTL I/O test), pin 5 ") +
                 "[both.jsonl:69]",
             "  pin 20: 1 -> | 20 1     o 21 |"}},
        SummaryCase{"runs_of_several_files_stay_apart",
                    {{"a.jsonl", Loop(2, {}, "", false)},
                     {"b.jsonl", R"({"event":"step","pass":3,"step":1,"result":"ok","pin":null})"
                                 "\n"
                                 R"({"event":"end","result":"pass"})"
                                 "\n"}},
                    "records 23, not read 2\n"
                    "a.jsonl:1 schema 2 cut short: passes 2 ok, failures 0\n"
                    "not read b.jsonl:1: a step record outside any run (no start record before it)\n"
                    "not read b.jsonl:2: an end record outside any run (no start record before it)",
                    {"  cut short: no end record; the last record 2026-12-23T00:00:10.000Z [a.jsonl:23]",
                     "Summary of 1 run in 2 reports: 23 records, 2 lines not read (listed at the end)",
                     "Lines not read: 2", "  b.jsonl:1: a step record outside any run (no start record before it)",
                     "  b.jsonl:2: an end record outside any run (no start record before it)"}},
        SummaryCase{"lines_that_are_not_records",
                    {{"x.jsonl", "Step 3: GND pins test...... BAD P20\n\n  \r\n" + kOneZeroSingle.substr(0, 60) +
                                     kOneZeroSingle +
                                     R"({"event":"stop","time":"x"})"
                                     "\n"
                                     R"({"time":"x"})"
                                     "\n" +
                                     kStepPastTheLast + "\n" +
                                     R"({"event":"step","pass":0,"step":1,"result":"ok","pin":null})"
                                     "\n"
                                     R"({"event":"step","pass":1,"step":1,"result":"fine","pin":null})"
                                     "\n"
                                     R"({"event":"step","pass":1,"step":1,"result":"bad","pin":41})"
                                     "\n"
                                     R"({"event":"pass","pass":1})"
                                     "\n"
                                     R"({"event":"end"})"
                                     "\n"
                                     R"({"event":"start","schema":"2"})"
                                     "\n"
                                     R"({"event":"start","run":true})"
                                     "\n"}},
                    "records 6, not read 12\n"
                    "x.jsonl:4 schema 1 fail: passes 1 bad, failures 1, charged 20x1, first x.jsonl:7, last x.jsonl:7\n"
                    "not read x.jsonl:1: not a record: not a JSON object at column 1\n"
                    "not read x.jsonl:4: a torn line; the record written on after it is read\n"
                    "not read x.jsonl:10: an event this reader does not know ('stop')\n"
                    "not read x.jsonl:11: not a record: no event\n"
                    "not read x.jsonl:12: a step record after the end record of its run\n"
                    "not read x.jsonl:13: a step record after the end record of its run\n"
                    "not read x.jsonl:14: a step record after the end record of its run\n"
                    "not read x.jsonl:15: a step record after the end record of its run\n"
                    "not read x.jsonl:16: a pass record after the end record of its run\n"
                    "not read x.jsonl:17: an end record after the end record of its run\n"
                    "not read x.jsonl:18: a start record whose schema is not a whole number from 1\n"
                    "not read x.jsonl:19: a run id that is neither a text nor a whole number",
                    {"Lines not read: 12", "  x.jsonl:1: not a record: not a JSON object at column 1"}},
        SummaryCase{"bad_records_inside_a_run",
                    {{"y.jsonl", R"({"event":"start","mode":"loop"})"
                                 "\n" +
                                     kStepPastTheLast + "\n" +
                                     R"({"event":"step","pass":0,"step":1,"result":"ok","pin":null})"
                                     "\n"
                                     R"({"event":"step","pass":1,"step":1,"result":"fine","pin":null})"
                                     "\n"
                                     R"({"event":"step","pass":1,"step":1,"result":"bad","pin":41})"
                                     "\n"
                                     R"({"event":"step","pass":1,"step":2,"result":"void","pin":null})"
                                     "\n"
                                     R"({"event":"pass","pass":1})"
                                     "\n"
                                     R"({"event":"end"})"
                                     "\n"
                                     R"({"event":"pass","pass":1,"result":"void"})"
                                     "\n"
                                     R"({"event":"end","result":"void"})"
                                     "\n"
                                     R"({"event":"pass","pass":2,"result":"ok"})"
                                     "\n"}},
                    "records 4, not read 7\n"
                    "y.jsonl:1 schema 1 void: passes 1 void, failures 0\n"
                    "not read y.jsonl:2: a step record without a valid 'step'\n"
                    "not read y.jsonl:3: a step record without a valid 'pass'\n"
                    "not read y.jsonl:4: a step record without a valid 'result'\n"
                    "not read y.jsonl:5: a step record without a valid 'pin'\n"
                    "not read y.jsonl:7: a pass record without a valid 'result'\n"
                    "not read y.jsonl:8: an end record without a valid 'result'\n"
                    "not read y.jsonl:11: a pass record after the end record of its run",
                    {"Run 1, y.jsonl:1: a loop started at a time not given", "  backend ? at ?, report schema 1",
                     "  ended: void", "  passes: 1 run, 0 OK, 0 failed, 1 void (timing disturbed)"}},
        SummaryCase{
            "absurd_figures_are_refused",
            {{"f.jsonl", R"({"event":"start","run":"a","mode":"loop"})"
                         "\n"
                         R"({"event":"start","run":"b","variant":300})"
                         "\n"
                         R"({"event":"start","run":"c","slice_us":1e308})"
                         "\n"
                         R"({"event":"step","run":"a","pass":1,"step":3,"result":"bad","pin":20,"read":1e308})"
                         "\n"
                         R"({"event":"step","run":"a","pass":1,"step":3,"result":"bad","pin":20,"expected":"0x1FF"})"
                         "\n"
                         R"({"event":"step","run":"a","pass":1,"step":3,"result":"bad","pin":20,"suspects":[20,99]})"
                         "\n"
                         R"({"event":"pass","run":"a","pass":1,"result":"ok","seconds":-0.5})"
                         "\n"
                         R"({"event":"end","run":"a","result":"pass","passes":1,"seconds":1e308})"
                         "\n"
                         R"({"event":"end","run":"a","result":"pass","passes":-3,"seconds":7})"
                         "\n"
                         R"({"event":"end","run":"a","result":"pass","passes":1,"seconds":7.5})"
                         "\n"}},
            "records 2, not read 8\n"
            "f.jsonl:1 id a schema 1 pass: passes, failures 0\n"
            "not read f.jsonl:2: a start record without a valid 'variant'\n"
            "not read f.jsonl:3: a start record without a valid 'slice_us'\n"
            "not read f.jsonl:4: a step record without a valid 'read'\n"
            "not read f.jsonl:5: a step record without a valid 'expected'\n"
            "not read f.jsonl:6: a step record without a valid 'suspects'\n"
            "not read f.jsonl:7: a pass record without a valid 'seconds'\n"
            "not read f.jsonl:8: an end record without a valid 'seconds'\n"
            "not read f.jsonl:9: an end record without a valid 'passes'",
            {"  ended: pass, after 7.5 s"}},
        SummaryCase{"control_characters_in_texts_are_not_shown",
                    {{"z.jsonl",
                      "{\"event\":\"start\",\"backend\":\"\\u001b[2Jsim\\u0085\",\"address\":\"0x278\","
                      "\"time\":\"caf\xC3\xA9\xFF\"}\n"}},
                    "records 1, not read 0\n"
                    "z.jsonl:1 schema 1 cut short: passes, failures 0",
                    {"Run 1, z.jsonl:1: a run started caf\xC3\xA9?", "  backend ?[2Jsim?? at 0x278, report schema 1"}},
        SummaryCase{
            "bidirectional_controls_in_texts_are_not_shown",
            {{"b.jsonl",
              "{\"event\":\"start\",\"backend\":\"sim\u202egpj.exe\",\"address\":\"0x278\u2066\","
              "\"time\":\"\u200fnow\u061c\"}\n"}},
            "records 1, not read 0\n"
            "b.jsonl:1 schema 1 cut short: passes, failures 0",
            {"Run 1, b.jsonl:1: a run started ???now??", "  backend sim???gpj.exe at 0x278???, report schema 1"}},
        SummaryCase{
            "a_lost_run_is_counted_apart_charging_no_pin",
            {{"lost.jsonl", Loop(2, {}, "P") + kLostRun}},
            "records 30, not read 0\n"
            "lost.jsonl:1 id P schema 2 pass: passes 2 ok, failures 0\n"
            "lost.jsonl:25 id L schema 2 lost: passes 1 unfinished 1 ok, failures 0",
            {"  ended 2026-12-24T00:00:10.000Z: lost, after 10.0 s", "  passes: 2 run, 1 OK, 0 failed, 1 not finished",
             "  failures: none", "Total: 2 runs, 1 passed, 1 lost (the box stopped answering)",
             "By box:", "  SN-7: 1 run, 2 passes, 0 failed, 1 lost (the box stopped answering); no failure"}},
        SummaryCase{"no_run_at_all",
                    {{"empty.jsonl", ""}, {"blank.jsonl", "\n\n"}},
                    "records 0, not read 0",
                    {"Summary of 0 runs in 2 reports: 0 records"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture for each run with failures, and one for the total only when it
// adds up more than one of them.
TEST(Summary, DrawsTheTotalsSocketOnlyOverSeveralFailingRuns) {
  // The heading stands once above each drawing, so counting it counts the drawings.
  const std::string picture = "Failures at each pin; the ZIF socket seen from above:";
  auto pictures = [&](const std::string& text) {
    size_t n = 0;
    // Each search starts one past the last hit, since starting at the hit would find it again for
    // ever.
    for (size_t at = text.find(picture); at != std::string::npos; at = text.find(picture, at + 1)) ++n;
    return n;
  };
  // The third case has three runs of which one fails: its drawing would be the same as the
  // total's, so only one is expected. In the last, two runs fail, which makes 2 drawings and 1 for
  // the total, 3 in all. The runs have no id, so each start record begins the next run.
  const std::pair<std::string, size_t> cases[] = {
      {Loop(3, {}), 0},
      {Loop(3, {{2, {}}}), 1},
      {Loop(3, {}) + Loop(3, {{2, {}}}, "", true, 10) + Loop(2, {}, "", true, 20), 1},
      {Loop(3, {{1, {}}}) + Loop(3, {{2, {}}}, "", true, 10), 3},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pictures(SummaryText(ReadReports({{"r", text}}))), expected);
}

TEST(Summary, NamesTheFirstLinesNotReadAndCountsTheRest) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "garbage\n";
  const ReportRuns runs = ReadReports({{"g", text}});
  // The count covers all 25 lines, although the reasons are kept for the first ones only.
  EXPECT_EQ(runs.lines.notRead, 25u);
  // An ASSERT, because the next line calls back(), which needs a list that is not empty.
  ASSERT_EQ(runs.lines.notReadFirst.size(), kLinesNamed);
  // The last line named is the 20th, which ties the limit to 20 here. The summary then has 25 - 20
  // = 5 lines left to mention, so changing the limit means changing the numbers below as well.
  EXPECT_EQ(runs.lines.notReadFirst.back().where, "g:20");
  const std::string summary = SummaryText(runs);
  EXPECT_NE(summary.find("  g:20: not a record"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("  g:21:"), std::string::npos) << summary;
  EXPECT_NE(summary.find("  and 5 more\n"), std::string::npos) << summary;
}

// The records this program writes are read back as they were meant.
TEST(Summary, ReadsTheRecordsThisProgramWrites) {
  const std::string time = "2026-12-24T10:00:00.000Z";
  // Pass 2, step 3, pin 20. The same value is written as the step record and handed to the run's
  // end as its failure, so the two agree.
  StepEnd bad{2, 3, StepOutcome::Bad, 20, {}};
  RunEnd end;
  end.outcome = RunOutcome::Fail;
  // Of the two passes written below only the first is ok, and the end record counts the good ones.
  end.passes = 1;
  end.failed = bad;
  // All records share this head, and its id is what puts them into one run.
  const RecordHead head{time, "5eed00000000c0de"};
  // The records are joined with nothing between them, so this also relies on each function ending
  // its record with a newline. The bad step is the fourth record, hence "own:4" in the facts.
  const std::string text = StartRecord(head, {"1.1.0", "sim"}, 0x278, 1, SelfTestMode::Loop) +
                           StepRecord(head, {1, 1, StepOutcome::Ok, 0, {}}) +
                           PassRecord(head, 1, StepOutcome::Ok, 7.5) + StepRecord(head, bad) +
                           PassRecord(head, 2, StepOutcome::Bad, 2) + EndRecord(head, end, 9.5);
  const ReportRuns runs = ReadReports({{"own", text}});
  // The schema is taken from the constant, so the test holds when the program's schema number
  // changes. The id is read back exactly as it was given.
  EXPECT_EQ(Facts(runs), "records 6, not read 0\nown:1 id 5eed00000000c0de schema " + std::to_string(kReportSchema) +
                             " fail: passes 1 ok 1 bad, failures 1, charged 20x1, first own:4, last own:4");
  // Guards the access to the first run below, which would be out of range on an empty list.
  ASSERT_EQ(runs.runs.size(), 1u);
  EXPECT_EQ(runs.runs[0].backend, "sim");
  // The address went in as a number and comes back as the text that stands in the record.
  EXPECT_EQ(runs.runs[0].address, "0x278");
  EXPECT_EQ(runs.runs[0].mode, "loop");
  EXPECT_EQ(runs.runs[0].variant, 1);
  // Compared exactly, which works because 9.5 has an exact binary form.
  EXPECT_EQ(runs.runs[0].endSeconds, 9.5);
}

// The keys of --meta: the CSV has a column meta.KEY for each key of any run,
// sorted, empty where a run has none; a run's JSON line has its own.
TEST(Summary, ShowsTheMetaOfEachRunInItsColumns) {
  const ReportSource plain{"1.1.0", "sim"};
  ReportSource ann = plain;
  // The comma and the double quotes in the second value are there to make the CSV quote the field
  // and the JSON escape it.
  ann.meta = {{"operator", "Ann"}, {"order", "WO-17, bay \"2\""}};
  ReportSource bob = plain;
  bob.meta = {{"adapter", "AD-3"}, {"operator", "Bob"}};
  std::string text;
  // The pointers refer to the local sources above, which outlive the loop. The run without any
  // meta stands between the two that have some, so a key carried over from one run to the next
  // would show.
  const std::pair<const char*, const ReportSource*> runs[] = {{"r1", &ann}, {"r2", &plain}, {"r3", &bob}};
  for (const auto& [id, source] : runs) {
    const RecordHead head{"2026-12-24T10:00:00.000Z", id};
    // A default RunEnd is written as a passed run, so these runs need only a start and an end
    // record to be complete.
    text += StartRecord(head, *source, 0x278, 1, SelfTestMode::Single) + EndRecord(head, RunEnd{}, 7.5);
  }
  // A value that is no text is passed by; a meta that is no object is no meta.
  text += R"({"event":"start","run":"r4","meta":{"operator":3,"shift":"night"}})"
          "\n"
          R"({"event":"end","run":"r4","result":"pass","passes":1})"
          "\n"
          R"({"event":"start","run":"r5","meta":"operator=Eve"})"
          "\n"
          R"({"event":"end","run":"r5","result":"pass","passes":1})"
          "\n";
  const ReportRuns read = ReadReports({{"m", text}});
  // Stops here if a run is missing, since the checks below index up to the fifth.
  ASSERT_EQ(read.runs.size(), 5u);
  EXPECT_EQ(read.runs[0].meta, ann.meta);
  EXPECT_TRUE(read.runs[1].meta.empty());
  // Only the number under "operator" is dropped; the text next to it in the same object is kept,
  // and the start record itself is still accepted.
  EXPECT_EQ(read.runs[3].meta, (std::map<std::string, std::string>{{"shift", "night"}}));
  EXPECT_TRUE(read.runs[4].meta.empty());

  const std::string csv = SummaryText(read, SummaryFormat::Csv);
  // CSV rows end in CR LF, so the header is what stands before the first of these.
  const std::string header = csv.substr(0, csv.find("\r\n"));
  // The columns of the table, then those of the keys, sorted.
  std::string columns;
  // Built from the program's own list of columns, so a column added there does not break this
  // test.
  for (const SummaryColumn& c : SummaryColumns()) columns += (columns.empty() ? "" : ",") + std::string(c.name);
  // The keys are gathered from all the runs: adapter from Bob's, order from Ann's, shift from r4,
  // and operator once although two runs have it.
  EXPECT_EQ(header, columns + ",meta.adapter,meta.operator,meta.order,meta.shift");
  EXPECT_NE(csv.find("\r\nr1,"), std::string::npos) << csv;
  // Ann's run has no adapter and no shift, so its row has an empty field before "Ann" and another
  // at the end. The field with the comma is put in quotes and the quotes inside it are doubled.
  EXPECT_NE(csv.find(",,Ann,\"WO-17, bay \"\"2\"\"\",\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",AD-3,Bob,,\r\n"), std::string::npos) << csv;
  // Run r4 has a shift only. The four commas are the ones before each meta column, with adapter,
  // operator and order empty; the number given as operator leaves no trace.
  EXPECT_NE(csv.find(",,,,night\r\n"), std::string::npos) << csv;
  // Counting newlines counts rows only because no value here contains a line break. The 6 are the
  // header and five runs, including those without meta.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << "a header and a row a run:\n" << csv;

  const std::string json = SummaryText(read, SummaryFormat::Json);
  // In JSON the inner quotes are escaped with a backslash, not doubled as in the CSV. Searching
  // for neighbouring keys in one piece also checks their order and that no empty key stands
  // between them.
  EXPECT_NE(json.find(R"("meta.operator":"Ann","meta.order":"WO-17, bay \"2\"")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("meta.adapter":"AD-3","meta.operator":"Bob")"), std::string::npos) << json;
}

// The records of --probe are of no run: a reader passes them by, between
// the records of a run too, and complains of none.
TEST(Summary, PassesTheProbesRecordsBy) {
  const RecordHead head{"2026-12-24T10:00:00.000Z", "5eed00000000c0de"};
  // The probe has an id of its own, which no start record names. A reader that took it for a
  // record of a run would have to complain that it is outside any run.
  const RecordHead probe{"2026-12-24T10:00:01.000Z", "0000000000000001"};
  const ReportSource source{"1.1.0", "sim"};
  // One probe stands before the start record and one between the start and the first step; the
  // first names a backend that answered, the second gives a reason instead.
  const std::string text = ProbeRecord(probe, source, 0x278, 1, "sim", "") +
                           StartRecord(head, source, 0x278, 1, SelfTestMode::Single) +
                           ProbeRecord(probe, source, 0x378, 0, "", "no programmer answers at 0x378") +
                           StepRecord(head, {1, 1, StepOutcome::Ok, 0, {}}) +
                           PassRecord(head, 1, StepOutcome::Ok, 7.5) + EndRecord(head, RunEnd{}, 7.5);
  const ReportRuns runs = ReadReports({{"p", text}});
  // Of the six lines only four count as records, and the two probes do not appear among the lines
  // not read either. They still take up their line numbers, so the run starts at p:2.
  EXPECT_EQ(Facts(runs), "records 4, not read 0\np:2 id 5eed00000000c0de schema " + std::to_string(kReportSchema) +
                             " pass: passes 1 ok, failures 0");
}

}  // namespace
}  // namespace qz
