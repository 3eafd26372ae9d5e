// SPDX-License-Identifier: GPL-2.0-or-later
// What each form of the summary (text, CSV, JSON, the page) writes of the
// runs: a box that never answered as not tested, the CSV's columns and the
// JSON's fields from one table, texts a spreadsheet would take as formulas,
// and runs told apart by their whole id.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "report/json_record.h"
#include "report/report.h"
#include "report/schema.h"
#include "report/summary.h"
#include "report/summary_page.h"
#include "tests/support/csv_rows.h"

namespace qz {
namespace {

constexpr std::string_view kTime = "2027-01-04T08:00:00.000Z";
const std::string kNoAnswerWhy =
    "no programmer answers at 0x378 (backend ppdev); check the cable and the power, or choose the address with "
    "--address";

ReportSource Source(const std::string& label) { return {"1.1.0", "ppdev", "normal", 0, "line-3", label}; }

// An attempt on which no box answered, as the program records it.
std::string NoAnswerRun(const std::string& id, const std::string& label) {
  const RecordHead head{kTime, id};
  return StartRecord(head, Source(label), 0x378, 0, SelfTestMode::Single, "/dev/parport0") +
         NoAnswerRecord(head, kNoAnswerWhy);
}

// A single run of box `label`: passing, or failing at step 3 with pin 12
// charged and the suspects given.
std::string SingleRun(const std::string& id, const std::string& label, bool fails = false,
                      const std::string& suspects = "[12,11]") {
  const RecordHead head{kTime, id};
  std::string text = StartRecord(head, Source(label), 0x378, 1, SelfTestMode::Single, "/dev/parport1");
  RunEnd end;
  if (fails) {
    text += "{\"event\":\"step\",\"time\":\"2027-01-04T08:00:02.000Z\",\"run\":" + JsonString(id) +
            R"(,"pass":1,"step":3,"name":"GND pins test","result":"bad","pin":12,"register":"0xE1",)"
            R"("expected":"0x08","read":"0x0C","suspects":)" +
            suspects + "}\n";
    end.outcome = RunOutcome::Fail;
  } else {
    end.passes = 1;
  }
  return text + PassRecord(head, 1, fails ? StepOutcome::Bad : StepOutcome::Ok, 7.5) + EndRecord(head, end, 7.6);
}

std::string Form(const std::string& reports, SummaryFormat format) {
  return SummaryText(ReadReports({{"r.jsonl", reports}}), format);
}

std::string Page(const std::string& reports, SummaryPageFacts facts = {}) {
  const ReportRuns runs = ReadReports({{"r.jsonl", reports}});
  std::string page;
  const auto output = MakeSummaryPage([&](std::string_view s) { page.append(s); }, std::move(facts));
  SummaryCollector collector({output.get()});
  for (const RunSummary& run : runs.runs) collector.Add(run);
  collector.AddFile(runs.lines);
  collector.Finish();
  return page;
}

// The CSV's rows as cells by the header's names.
std::vector<std::map<std::string, std::string>> CsvCells(const std::string& csv) {
  const auto rows = test::CsvRows(csv);
  std::vector<std::map<std::string, std::string>> out;
  for (size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].size(), rows[0].size()) << csv;
    std::map<std::string, std::string>& cells = out.emplace_back();
    for (size_t c = 0; c < rows[r].size() && c < rows[0].size(); ++c) cells[rows[0][c]] = rows[r][c];
  }
  return out;
}

// The JSON's objects of type run.
std::vector<JsonRecord> JsonRuns(const std::string& json) {
  std::vector<JsonRecord> runs;
  size_t start = 0;
  for (size_t end = json.find('\n'); end != std::string::npos; start = end + 1, end = json.find('\n', start)) {
    std::string error;
    std::optional<JsonRecord> r = ParseJsonRecord(std::string_view(json).substr(start, end - start), &error);
    EXPECT_TRUE(r.has_value()) << error << " in " << json.substr(start, end - start);
    if (!r) continue;
    const JsonValue* type = r->Find("type");
    if (type != nullptr && type->text == "run") runs.push_back(std::move(*r));
  }
  return runs;
}

// A box that never answered, beside one that passed: each form says it was
// not tested and why, and none shows it as a clean socket or "no failure".
struct NotTestedCase {
  const char* name;
  std::string (*write)(const std::string& reports);
  std::vector<std::string> holds;  // in this order
  std::vector<std::string> lacks;
};

void PrintTo(const NotTestedCase& c, std::ostream* os) { *os << c.name; }

class NotTestedTest : public ::testing::TestWithParam<NotTestedCase> {};

TEST_P(NotTestedTest, SaysSoWithItsReason) {
  const NotTestedCase& c = GetParam();
  const std::string out = c.write(SingleRun("p1", "SN-1") + NoAnswerRun("n1", "SN-9"));
  size_t at = 0;
  for (const std::string& want : c.holds) {
    const size_t found = out.find(want, at);
    EXPECT_NE(found, std::string::npos) << "no (in this order): " << want << "\nin:\n" << out;
    if (found != std::string::npos) at = found + want.size();
  }
  for (const std::string& bad : c.lacks) EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\nin:\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NotTestedTest,
    ::testing::Values(
        NotTestedCase{"text",
                      [](const std::string& r) { return Form(r, SummaryFormat::Text); },
                      {"Run 2 (id n1)", "\n  not tested (no-answer at " + std::string(kTime) + "): " + kNoAnswerWhy,
                       "\nTotal: 2 runs, 1 passed, 1 not tested\n", "\n  SN-1: 1 run, 1 pass, 0 failed; no failure",
                       "\n  SN-9: 1 run, not tested: " + kNoAnswerWhy},
                      {"no-answer, after", "passes: 0 run", "SN-9: 1 run, 0 passes"}},
        NotTestedCase{"csv",
                      [](const std::string& r) {
                        std::string out;
                        for (const auto& row : CsvCells(Form(r, SummaryFormat::Csv))) {
                          out += row.at("run") + ": " + row.at("result") + ", failed passes '" +
                                 row.at("failed_passes") + "', reason '" + row.at("reason") + "'\n";
                        }
                        return out;
                      },
                      {"p1: pass, failed passes '0', reason ''\n",
                       "n1: no-answer, failed passes '', reason '" + kNoAnswerWhy + "'\n"},
                      {}},
        NotTestedCase{
            "json",
            [](const std::string& r) { return Form(r, SummaryFormat::Json); },
            {R"("run":"n1",)", R"("failed_passes":null,"result":"no-answer",)", R"("reason":")" + kNoAnswerWhy + "\"",
             R"({"type":"total",)", R"("runs_not_tested":1,)", R"({"box":"SN-1","runs":1,"runs_not_tested":0,)",
             R"({"box":"SN-9","runs":1,"runs_not_tested":1,)"},
            {}},
        NotTestedCase{"page",
                      [](const std::string& r) { return Page(r); },
                      {"<tr id=\"run-2\" class=\"no-answer\"><td>2</td><td>n1</td>",
                       "<td>not tested (no-answer): " + kNoAnswerWhy + "</td>",
                       "<tr class=\"no-answer\"><td>SN-9</td><td class=\"verdict\"><a href=\"#run-2\">not "
                       "tested</a></td><td></td><td>" +
                           kNoAnswerWhy + "</td>",
                       "1 not tested: no box answered", "1 box without a failed pass not drawn"},
                      {"SN-9: failures at each pin", "SN-1: failures at each pin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A --diagnose run of box `label`: failing at step 3, then its diagnosis record.
std::string DiagnosedRun(const std::string& id, const std::string& label, Diagnosis::Kind kind,
                         const std::vector<std::string>& options) {
  const RecordHead head{kTime, id};
  ReportSource source = Source(label);
  source.diagnose = true;
  RunEnd end;
  end.outcome = kind == Diagnosis::Kind::NoFault ? RunOutcome::Pass : RunOutcome::Fail;
  Diagnosis d;
  d.kind = kind;
  for (const std::string& o : options) d.candidates.push_back({o, "words of " + o, kind != Diagnosis::Kind::Nearest});
  return StartRecord(head, source, 0x378, 1, SelfTestMode::Single, "/dev/parport1") +
         PassRecord(head, 1, kind == Diagnosis::Kind::NoFault ? StepOutcome::Ok : StepOutcome::Bad, 7.5) +
         EndRecord(head, end, 7.6) + DiagnosisRecord(head, d);
}

// The diagnosis record of a --diagnose run in each form: the run's line, the
// box's count by diagnosis, the CSV's and the JSON's column, the page's box
// row and its socket's ring at the diagnosed pins.
struct DiagnosisFormCase {
  const char* name;
  std::string (*write)(const std::string& reports);
  std::vector<std::string> holds;  // in this order
};

void PrintTo(const DiagnosisFormCase& c, std::ostream* os) { *os << c.name; }

class DiagnosisFormTest : public ::testing::TestWithParam<DiagnosisFormCase> {};

TEST_P(DiagnosisFormTest, CountsTheDiagnosesByBox) {
  const DiagnosisFormCase& c = GetParam();
  using K = Diagnosis::Kind;
  const std::string out = c.write(DiagnosedRun("d1", "SN-1", K::Single, {"stuck-low=17"}) + SingleRun("p1", "SN-2") +
                                  DiagnosedRun("d2", "SN-1", K::Single, {"stuck-low=17"}) +
                                  DiagnosedRun("d3", "SN-3", K::Single, {"stuck-low=5", "vcp-dead=6"}) +
                                  DiagnosedRun("d4", "SN-2", K::NoFault, {}));
  size_t at = 0;
  for (const std::string& want : c.holds) {
    const size_t found = out.find(want, at);
    EXPECT_NE(found, std::string::npos) << "no (in this order): " << want << "\nin:\n" << out;
    if (found != std::string::npos) at = found + want.size();
  }
}

std::string CsvDiagnoses(const std::string& r) {
  std::string out;
  for (const auto& row : CsvCells(Form(r, SummaryFormat::Csv)))
    out += row.at("run") + ": '" + row.at("diagnosis") + "'\n";
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DiagnosisFormTest,
    ::testing::Values(
        DiagnosisFormCase{
            "text",
            [](const std::string& r) { return Form(r, SummaryFormat::Text); },
            {"Run 1 (id d1)", "\n  diagnosis: stuck-low=17\n", "Run 2 (id p1)", "Run 4 (id d3)",
             "\n  diagnosis: cannot tell apart: stuck-low=5, vcp-dead=6\n", "Run 5 (id d4)",
             "\n  diagnosis: no fault\n", "\nBy box:\n  SN-1: 2 runs", "\n    diagnosis: stuck-low=17 (2 runs)\n",
             "  SN-2: 2 runs", "\n    diagnosis: no fault (1 run)\n", "  SN-3: 1 run",
             "\n    diagnosis: cannot tell apart: stuck-low=5, vcp-dead=6 (1 run)\n"}},
        DiagnosisFormCase{"csv",
                          [](const std::string& r) { return CsvDiagnoses(r); },
                          {"d1: 'stuck-low=17'\np1: ''\nd2: 'stuck-low=17'\nd3: 'stuck-low=5 | vcp-dead=6'\n"
                           "d4: 'no fault'\n"}},
        DiagnosisFormCase{"json",
                          [](const std::string& r) { return Form(r, SummaryFormat::Json); },
                          {R"("run":"d1",)", R"("diagnosis":"stuck-low=17")", R"("run":"p1",)", R"("diagnosis":null)",
                           R"("run":"d3",)", R"("diagnosis":"stuck-low=5 | vcp-dead=6")", R"("run":"d4",)",
                           R"("diagnosis":"no fault")"}},
        DiagnosisFormCase{
            "page",
            [](const std::string& r) { return Page(r); },
            {"<th>diagnosis</th>", "<td>SN-1</td>", "<td>stuck-low=17 (2)</td></tr>", "<td>SN-2</td>",
             "<td>no fault (1)</td></tr>", "<td>SN-3</td>",
             "<td>cannot tell apart: stuck-low=5, vcp-dead=6 (1)</td></tr>",
             "a ring around a pin: the candidates of a --diagnose run name it", "SN-1: failures at each pin",
             "<title>pin 17: named by 2 diagnoses</title>", "SN-3: failures at each pin",
             "<title>pin 5: named by 1 diagnoses</title>", "<title>pin 6: named by 1 diagnoses</title>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A diagnosis record after its end that is no --diagnose run's, or of another
// run, gives no diagnosis.
TEST(SummaryForms, ADiagnosisRecordOfAnotherRunIsNotTaken) {
  const RecordHead head{kTime, "x1"};
  Diagnosis d;
  d.kind = Diagnosis::Kind::Single;
  d.candidates.push_back({"stuck-low=17", "w", true});
  const ReportRuns runs =
      ReadReports({{"r.jsonl", SingleRun("p1", "SN-1", true) + DiagnosisRecord(head, d) +
                                   DiagnosedRun("d1", "SN-2", Diagnosis::Kind::Single, {"gnd-dead=20"})}});
  ASSERT_EQ(runs.runs.size(), 2u);
  EXPECT_TRUE(runs.runs[0].diagnosis.empty());
  EXPECT_EQ(runs.runs[1].diagnosis, std::vector<std::string>{"gnd-dead=20"});
  EXPECT_EQ(runs.runs[1].tally.diagnosed[20], 1u);
  EXPECT_EQ(runs.runs[1].tally.diagnosed[2], 0u);
}

// Each run object of the JSON has every column of the CSV as a field of the
// same name and value (numbers as numbers, the suspects as an array, an empty
// cell as null), beside the first failure as an object, and its form.
TEST(SummaryForms, JsonRunsHoldTheCsvColumns) {
  const std::string reports = SingleRun("p1", "SN-1") + SingleRun("f1", "SN-1", true) +
                              SingleRun("f2", "", true, "[]") + NoAnswerRun("n1", "SN-9") +
                              StartRecord({kTime, "c1"}, Source("SN-2"), 0x278, 1, SelfTestMode::Loop);
  const auto rows = test::CsvRows(Form(reports, SummaryFormat::Csv));
  const std::string json = Form(reports, SummaryFormat::Json);  // the objects' texts are views of it
  const std::vector<JsonRecord> objects = JsonRuns(json);
  const std::span<const SummaryColumn> columns = SummaryColumns();
  ASSERT_EQ(rows.size(), 6u);
  ASSERT_EQ(objects.size(), 5u);
  ASSERT_EQ(rows[0].size(), columns.size());
  for (size_t c = 0; c < columns.size(); ++c) EXPECT_EQ(rows[0][c], columns[c].name);
  for (size_t i = 0; i < objects.size(); ++i) {
    const JsonRecord& o = objects[i];
    const std::vector<std::string>& row = rows[i + 1];
    ASSERT_EQ(row.size(), columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string name(columns[c].name);
      const JsonValue* v = o.Find(name);
      ASSERT_NE(v, nullptr) << "run " << i + 1 << " has no field " << name;
      std::string cell;
      switch (v->kind) {
        case JsonValue::Kind::String:
          cell = v->text;
          break;
        case JsonValue::Kind::Number:
          cell = std::to_string(static_cast<long long>(v->number));
          break;
        case JsonValue::Kind::Array:
          for (const double pin : v->numbers) cell += (cell.empty() ? "" : " ") + std::to_string(static_cast<int>(pin));
          break;
        case JsonValue::Kind::Null:
          break;
        default:
          ADD_FAILURE() << name << " is neither a text, a number, an array nor null";
      }
      EXPECT_EQ(cell, row[c]) << "run " << i + 1 << ", " << name;
    }
    std::set<std::string_view> names;
    for (const JsonField& f : o.Fields()) EXPECT_TRUE(names.insert(f.name).second) << f.name << " written twice";
    const JsonValue* format = o.Find("json_format_version");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->number, kSummaryJsonFormat);
    const JsonValue* first = o.Find("first_failure");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, row[0][0] == 'f' ? JsonValue::Kind::Object : JsonValue::Kind::Null) << row[0];
  }
  // What the columns came to, by run: the passes run and those that passed apart.
  std::string got;
  for (size_t i = 1; i < rows.size(); ++i) {
    for (size_t c = 0; c < columns.size(); ++c) {
      for (const char* name :
           {"passes_run", "passes_ok", "failed_passes", "first_failure_step", "first_failure_pin", "suspects"}) {
        if (columns[c].name == name) got += std::string(name) + "=" + rows[i][c] + " ";
      }
    }
    got += "\n";
  }
  EXPECT_EQ(got,
            "passes_run=1 passes_ok=1 failed_passes=0 first_failure_step= first_failure_pin= suspects= \n"
            "passes_run=1 passes_ok=0 failed_passes=1 first_failure_step=3 first_failure_pin=12 suspects=12 11 \n"
            "passes_run=1 passes_ok=0 failed_passes=1 first_failure_step=3 first_failure_pin=12 suspects= \n"
            "passes_run=0 passes_ok=0 failed_passes= first_failure_step= first_failure_pin= suspects= \n"
            "passes_run=0 passes_ok=0 failed_passes=0 first_failure_step= first_failure_pin= suspects= \n");
}

// A text a spreadsheet would take as a formula is written so that it stays
// text: a ' before it, in a quoted field; a plain text is left as it is.
struct FormulaCase {
  const char* name;
  std::string label;
  std::string field;  // as the CSV writes it
};

void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.name << ": " << c.label << " -> " << c.field; }

class CsvFormulaTest : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(CsvFormulaTest, StaysText) {
  const FormulaCase& c = GetParam();
  const std::string csv = Form(SingleRun("p1", c.label), SummaryFormat::Csv);
  EXPECT_NE(csv.find("\r\np1," + c.field + ",line-3,"), std::string::npos) << csv;
}

INSTANTIATE_TEST_SUITE_P(Labels, CsvFormulaTest,
                         ::testing::Values(FormulaCase{"equals", R"x(=HYPERLINK("http://x.example","SN-1"))x",
                                                       R"x("'=HYPERLINK(""http://x.example"",""SN-1"")")x"},
                                           FormulaCase{"plus", "+1-555", "\"'+1-555\""},
                                           FormulaCase{"minus", "-2+3", "\"'-2+3\""},
                                           FormulaCase{"at", "@SUM(A1)", "\"'@SUM(A1)\""},
                                           FormulaCase{"plain", "SN-1=2", "SN-1=2"},
                                           FormulaCase{"comma_only_quoted", "SN 1, bay 2", "\"SN 1, bay 2\""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs are told apart by their whole id: two ids that differ only past what
// is shown, or only in a control character shown as '?', are two runs; the
// same run read twice is still one.
TEST(SummaryForms, RunIdsAreComparedWhole) {
  const std::string longId(80, 'a');
  const std::string runs = SingleRun(longId + "1", "SN-1") + SingleRun(longId + "2", "SN-1") +
                           SingleRun("a\x01", "SN-1", true) + SingleRun("a\x02", "SN-1");
  const ReportRuns read = ReadReports({{"r.jsonl", runs}, {"copy.jsonl", SingleRun("a\x01", "SN-1", true)}});
  ASSERT_EQ(read.runs.size(), 5u);
  EXPECT_EQ(read.runs[0].id, read.runs[1].id) << "the ids are shown alike";
  EXPECT_EQ(read.runs[2].id, "a?");
  EXPECT_EQ(read.lines.notRead, 0u);
  const std::string text = SummaryText(read);
  EXPECT_NE(text.find("\nTotal: 4 runs, 3 passed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nRuns read twice, left out: 1\n  run a? at copy.jsonl:1, read before at r.jsonl:"),
            std::string::npos)
      << text;
}

// A run of box `label` that ends as `outcome` after a pass that went well.
std::string EndedRun(const std::string& id, const std::string& label, RunOutcome outcome) {
  const RecordHead head{kTime, id};
  RunEnd end;
  end.outcome = outcome;
  return StartRecord(head, Source(label), 0x378, 1, SelfTestMode::Loop, "/dev/parport1") +
         PassRecord(head, 1, StepOutcome::Ok, 7.5) + EndRecord(head, end, 7.6);
}

// The rows of the page's table of boxes, whole.
std::vector<std::string> BoxRows(const std::string& page) {
  const size_t from = page.find("<section class=\"boxes\">");
  const size_t to = page.find("</tbody>", from);
  std::vector<std::string> rows;
  if (from == std::string::npos || to == std::string::npos) return rows;
  for (size_t at = page.find("<tr class=", from); at < to; at = page.find("<tr class=", at + 1)) {
    rows.push_back(page.substr(at, page.find("</tr>", at) - at));
  }
  return rows;
}

// A box's row in the page's table of boxes: its verdict as the end record's
// word (the row's class) and as the page says it, and what it names beside.
struct BoxVerdictCase {
  const char* name;
  std::string reports;    // the box's runs, of box SN-1
  std::string_view word;  // from the report's tables
  std::string shown;
  std::string names;
};

void PrintTo(const BoxVerdictCase& c, std::ostream* os) { *os << c.name; }

std::vector<BoxVerdictCase> BoxVerdictCases() {
  using schema::TextOf;
  const std::string_view cutShort = "cut-short";
  return {
      {"Passed", SingleRun("p1", "SN-1") + SingleRun("p2", "SN-1"), TextOf(schema::kRunResults, RunOutcome::Pass),
       "passed", "<td>2 passed</td>"},
      {"FailedWithItsSuspects", SingleRun("p1", "SN-1") + SingleRun("f1", "SN-1", true),
       TextOf(schema::kRunResults, RunOutcome::Fail), "failed",
       "<td>11 (1), 12 (1)</td><td>pass 1, step 3 GND pins test, pin 12</td><td>1 failed, 1 passed</td>"},
      {"NotTestedWithTheReason", NoAnswerRun("n1", "SN-1"), schema::kNoAnswer, "not tested",
       "<td>" + kNoAnswerWhy + "</td>"},
      {"Lost", EndedRun("l1", "SN-1", RunOutcome::Lost), TextOf(schema::kRunResults, RunOutcome::Lost), "lost",
       "the box stopped answering"},
      {"Void", EndedRun("v1", "SN-1", RunOutcome::Void), TextOf(schema::kRunResults, RunOutcome::Void), "void",
       "a wait overran"},
      {"Interrupted", EndedRun("i1", "SN-1", RunOutcome::Interrupted),
       TextOf(schema::kRunResults, RunOutcome::Interrupted), "interrupted", "stopped before its end"},
      {"CutShort", StartRecord({kTime, "c1"}, Source("SN-1"), 0x378, 1, SelfTestMode::Loop), cutShort, "cut short",
       "its report ends before the run&#39;s end"},
      // The worst of a box's runs is its verdict, whatever came after.
      {"FailedBeforeItPassed", SingleRun("f1", "SN-1", true) + SingleRun("p1", "SN-1"),
       TextOf(schema::kRunResults, RunOutcome::Fail), "failed", "<td>1 failed, 1 passed</td>"},
  };
}

class BoxVerdictTest : public ::testing::TestWithParam<BoxVerdictCase> {};

TEST_P(BoxVerdictTest, IsTheBoxsRowOfThePage) {
  const BoxVerdictCase& c = GetParam();
  std::vector<std::string> rows = BoxRows(Page(c.reports + SingleRun("o1", "SN-2")));
  ASSERT_EQ(rows.size(), 2u) << "one row a box";
  // The boxes come in the order their runs were handed on: a run cut short at the end of its report.
  if (rows[0].find("<td>SN-2</td>") != std::string::npos) std::swap(rows[0], rows[1]);
  EXPECT_EQ(rows[0].rfind("<tr class=\"" + std::string(c.word) + "\"><td>SN-1</td><td class=\"verdict\">", 0), 0u)
      << rows[0];
  EXPECT_NE(rows[0].find("\">" + c.shown + "</a></td>"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find(c.names), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1].rfind("<tr class=\"pass\"><td>SN-2</td>", 0), 0u) << rows[1];
}

INSTANTIATE_TEST_SUITE_P(Page, BoxVerdictTest, ::testing::ValuesIn(BoxVerdictCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every result an end record gives has a verdict case.
TEST(SummaryPage, EveryRunResultHasAVerdictCase) {
  std::set<std::string_view> words;
  for (const BoxVerdictCase& c : BoxVerdictCases()) words.insert(c.word);
  for (const auto& w : schema::kRunResults) EXPECT_TRUE(words.count(w.text) > 0) << w.text;
  EXPECT_TRUE(words.count(schema::kNoAnswer) > 0);
}

// The page's parts: the boxes shown first (after what the page is made of),
// then the totals, the sockets with their one legend, and the runs; the times
// in the reader's zone, and when, by what and from which files it was made.
TEST(SummaryPage, ShowsTheBoxesFirstAndSaysWhatItIsMadeOf) {
  const std::string reports = SingleRun("f1", "SN-1", true) + SingleRun("f2", "SN-2", true, "[12]") +
                              SingleRun("p1", "SN-3") + NoAnswerRun("n1", "SN-4");
  SummaryPageFacts facts{.madeUnixMillis = 86'400'000,
                         .version = "9.8.7",
                         .files = {"a <b>.jsonl", "-"},
                         .localTime = [](int64_t ms, const char* format) {
                           return "[" + std::string(format) + " of " + std::to_string(ms) + "]";
                         }};
  const std::string page = Page(reports, facts);
  const auto order = [&](const std::string& part) {
    const size_t at = page.find("." + part + "{order:");
    return at == std::string::npos ? -1 : std::stoi(page.substr(at + part.size() + 8));
  };
  std::vector<int> orders;
  for (const char* part : {"made", "boxes", "totals", "sockets", "runs"}) orders.push_back(order(part));
  EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()) && orders.front() >= 1) << ::testing::PrintToString(orders);
  EXPECT_EQ(BoxRows(page).size(), 4u);
  EXPECT_NE(
      page.find(
          "Made [%Y-%m-%d %H:%M:%S %Z of 86400000] by qzcheck 9.8.7 from 2 reports: <code>a &lt;b&gt;.jsonl</code>, "
          "<code>standard input</code>."),
      std::string::npos)
      << page;
  EXPECT_NE(page.find("local time ([%Z, UTC%z of 86400000])"), std::string::npos);
  // The runs' times are the records' read back and shown in the zone.
  const std::string cell = "<td class=\"time\" title=\"" + std::string(kTime) + "\">[%Y-%m-%d %H:%M:%S %Z of ";
  const size_t at = page.find(cell);
  ASSERT_NE(at, std::string::npos) << page;
  EXPECT_EQ(Iso8601Utc(std::stoll(page.substr(at + cell.size()))), kTime);
  // One legend for the sockets of the two boxes that failed, none for those that did not.
  EXPECT_EQ(page.find("one scale for every socket"), page.rfind("one scale for every socket"));
  EXPECT_NE(page.find("one scale for every socket"), std::string::npos);
  EXPECT_NE(page.find("<figcaption>SN-1: failures at each pin"), std::string::npos);
  EXPECT_NE(page.find("<figcaption>SN-2: failures at each pin"), std::string::npos);
  EXPECT_EQ(page.find("<figcaption>SN-3"), std::string::npos);
  EXPECT_EQ(page.find("<figcaption>SN-4"), std::string::npos);
  facts.allSockets = true;
  const std::string all = Page(reports, facts);
  EXPECT_NE(all.find("<figcaption>SN-3: failures at each pin"), std::string::npos);
  EXPECT_NE(all.find("<figcaption>SN-4: not tested"), std::string::npos);
}

// Ids of NewRunId's form are kept by their number, every other id whole: a run
// read twice is left out wherever its copy is, and ids that are one number
// written otherwise (upper case, shorter, a JSON number) stay runs of their own.
struct NumberedIdCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  std::string total;                                       // the summary's line of the total
  std::string leftOut;                                     // its runs read twice, "" for none
};

void PrintTo(const NumberedIdCase& c, std::ostream* os) { *os << c.name << ": " << c.total; }

class NumberedIdTest : public ::testing::TestWithParam<NumberedIdCase> {};

TEST_P(NumberedIdTest, LeavesOutOnlyTheRunsReadTwice) {
  const NumberedIdCase& c = GetParam();
  std::vector<ReportText> reports;
  for (const auto& [name, text] : c.files) reports.push_back({name, text});
  const std::string text = SummaryText(ReadReports(reports));
  EXPECT_NE(text.find("\n" + c.total), std::string::npos) << text;
  if (c.leftOut.empty()) {
    EXPECT_EQ(text.find("left out"), std::string::npos) << text;
  } else {
    EXPECT_NE(text.find("\nRuns read twice, left out: " + c.leftOut), std::string::npos) << text;
  }
}

const std::string kHexId = "00000000000000ff";
const std::string kAfterEnd = "{\"event\":\"pass\",\"time\":\"2027-01-04T08:00:09.000Z\",\"run\":\"" + kHexId +
                              "\",\"pass\":1,\"result\":\"ok\"}\n";

INSTANTIATE_TEST_SUITE_P(
    Ids, NumberedIdTest,
    ::testing::Values(NumberedIdCase{"copy_in_a_later_file",
                                     {{"r.jsonl", SingleRun("0123456789abcdef", "SN-1") + SingleRun(kHexId, "SN-2")},
                                      {"copy.jsonl", SingleRun(kHexId, "SN-2")}},
                                     "Summary of 2 runs in 2 reports",
                                     "1\n  run " + kHexId + " at copy.jsonl:1, read before at r.jsonl:4\n"},
                      NumberedIdCase{"copy_in_the_same_file",
                                     {{"r.jsonl", SingleRun(kHexId, "SN-1") + SingleRun(kHexId, "SN-1", true)}},
                                     "Summary of 1 run in 1 report",
                                     "1\n  run " + kHexId + " at r.jsonl:4, read before at r.jsonl:1\n"},
                      NumberedIdCase{"zero_read_twice",
                                     {{"a.jsonl", SingleRun("0000000000000000", "SN-1")},
                                      {"b.jsonl", SingleRun("0000000000000000", "SN-1")}},
                                     "Summary of 1 run in 2 reports",
                                     "1\n  run 0000000000000000 at b.jsonl:1, read before at a.jsonl:1\n"},
                      NumberedIdCase{"one_number_written_four_ways",
                                     {{"r.jsonl", SingleRun(kHexId, "SN-1") + SingleRun("00000000000000FF", "SN-1") +
                                                      SingleRun("ff", "SN-1") + SingleRun("0000000000000255", "SN-1")}},
                                     "Summary of 4 runs in 1 report",
                                     ""},
                      NumberedIdCase{"a_record_after_its_end_then_a_copy",
                                     {{"r.jsonl", SingleRun(kHexId, "SN-1") + kAfterEnd + SingleRun(kHexId, "SN-1")}},
                                     "Summary of 1 run in 1 report",
                                     "1\n  run " + kHexId + " at r.jsonl:5, read before at r.jsonl:1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryForms, ARecordAfterTheEndOfANumberedRunIsNamedSo) {
  const ReportRuns read = ReadReports({{"r.jsonl", SingleRun(kHexId, "SN-1") + kAfterEnd}});
  ASSERT_EQ(read.lines.notReadFirst.size(), 1u);
  EXPECT_EQ(read.lines.notReadFirst[0].where, "r.jsonl:4");
  EXPECT_EQ(read.lines.notReadFirst[0].why, "a pass record after the end record of its run");
}

}  // namespace
}  // namespace qz
