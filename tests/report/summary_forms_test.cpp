// SPDX-License-Identifier: GPL-2.0-or-later
// What each form of the summary (text, CSV, JSON, the page) writes of the
// runs: a box that never answered as not tested, the CSV's columns and the
// JSON's fields from one table, texts a spreadsheet would take as formulas,
// and runs told apart by their whole id.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "report/json_record.h"
#include "report/report.h"
#include "report/summary.h"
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

std::string Page(const std::string& reports) {
  const ReportRuns runs = ReadReports({{"r.jsonl", reports}});
  std::string page;
  const auto output = MakeSummaryPage([&](std::string_view s) { page.append(s); });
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
        NotTestedCase{
            "page",
            Page,
            {"<tr class=\"untested\"><td>2</td><td>n1</td>", "<td>not tested (no-answer): " + kNoAnswerWhy + "</td>",
             "1 not tested: no box answered", "<figcaption>SN-1: failures at each pin",
             "<figcaption>SN-9: not tested (1 run)</figcaption><p>" + kNoAnswerWhy + "</p></figure>"},
            {"SN-9: failures at each pin"}}),
    [](const auto& info) { return std::string(info.param.name); });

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
