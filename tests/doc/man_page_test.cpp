// SPDX-License-Identifier: GPL-2.0-or-later
// The manual page: groff takes it without a warning, and it documents every
// option, variable, simulator option (with the pins it takes) and exit status
// (naming each observer's file), the summary's CSV columns and JSON fields, and
// a DuckDB recipe that works.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "app/command_line.h"
#include "app/port_backends.h"
#include "app/session.h"
#include "report/json_record.h"
#include "report/summary.h"
#include "selftest/evidence.h"
#include "sim/sim_options.h"

namespace qz {
namespace {

// Holds the manual page against the program. One test has groff format the page; the others search
// its source for entries, mostly a .TP line followed by a font macro and the name. Options, port
// backends and simulator faults come from the program's own tables, so adding one there without an
// entry in the page fails here. Sections, variables, files and statuses are listed by hand and
// have to be kept up by hand.
const std::string kManPage = std::string(QZ_SOURCE_DIR) + "/doc/qzcheck.1";

// A page that cannot be opened gives an empty string, so the searches fail and not the read.
std::string Source() {
  std::ifstream in(kManPage);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source with the roff escapes of plain text undone: "\-" is "-", "\%"
// and "\&" vanish.
std::string PlainSource() {
  std::string text = Source();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing after it and is copied as it is, like the other
    // escapes.
    if (text[i] == '\\' && i + 1 < text.size()) {
      // "\-\-self\-test" comes out as "--self-test", the form in which the program's tables hold
      // the name.
      if (text[i + 1] == '-') {
        out += '-';
        ++i;
        continue;
      }
      if (text[i + 1] == '%' || text[i + 1] == '&') {
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

TEST(ManPage, GroffFormatsItWithoutAWarning) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff not installed";
  // -ww turns on all warnings and -z drops the formatted page, so what comes through the pipe is
  // diagnostics only.
  const std::string cmd = "groff -man -ww -z " + kManPage + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) output.append(buf, n);
  // The loop has read up to the end of the output; pclose then waits for the shell and returns its
  // wait status.
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output, "") << "groff warns";
}

TEST(ManPage, HasEverySection) {
  const std::string page = PlainSource();
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "BATCH SELF-TEST", "REAL HARDWARE", "EXAMPLES"}) {
    // The newlines on both sides make it match a whole heading line and not part of a longer one.
    EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
  }
}

TEST(ManPage, DescribesEveryOptionAndVariable) {
  const std::string page = PlainSource();
  for (const std::string& option : LongOptionNames()) {
    const std::string shortName = ShortOptionFor(option);
    // An option without a short form is a .B line, or a .BI line ending in "=" when it takes a
    // value. One with a short form needs both on one .BR line, such as .BR -x ", " --name.
    const bool entry = shortName.empty()
                           ? page.find("\n.TP\n.B " + option + "\n") != std::string::npos ||
                                 page.find("\n.TP\n.BI " + option + "= ") != std::string::npos
                           : page.find("\n.TP\n.BR " + shortName + " \", \" " + option + "\n") != std::string::npos;
    EXPECT_TRUE(entry) << option << " has no entry of its own (with its short form, if any)";
  }
  for (const char* dos : {"/BW", "/D"}) EXPECT_NE(page.find(std::string("\n.TP\n.B ") + dos + "\n"), std::string::npos);
  for (const char* var :
       {"QZCHECK_PORT", "QZCHECK_TRACE", "COMSPEC", "SHELL", "PROMPT", "NO_COLOR", "TERM", "COLORTERM"}) {
    EXPECT_NE(page.find(std::string(".B ") + var + "\n"), std::string::npos) << var;
  }
  for (const char* backend : {".RB \"unset or \" ppdev", ".BI ppdev: node", ".B direct", ".BR sim \", \" sim:"}) {
    EXPECT_NE(page.find(backend), std::string::npos) << backend;
  }
  for (const char* file : {".I QZCHECK.dat", ".I access.dat"}) EXPECT_NE(page.find(file), std::string::npos);
  for (const char* byte : {"0x30", "0x31", "0x32", "0x0D", "0x0A"}) EXPECT_NE(page.find(byte), std::string::npos);
  for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n", ".B 4\n", ".BR 128 +"}) {
    EXPECT_NE(page.find(std::string("\n.TP\n") + status), std::string::npos) << status;
  }
  // Each phrase has to stand within one source line; a line break inside it would hide it from
  // find.
  for (const char* text : {"parport_pc", "ppdev", "usermod -aG lp", "rmmod lp", "blacklist lp", "PCI",
                           "qzcheck --self-test --report=results.jsonl"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}

// The text of the section `name`, up to the next.
std::string Section(const std::string& page, const std::string& name) {
  const size_t from = page.find("\n.SH " + name + "\n");
  if (from == std::string::npos) return "";
  return page.substr(from, page.find("\n.SH ", from + 1) - from);
}

// Every option of the table has an entry of OPTIONS (a DOS option as it is
// typed), and every entry there is an option of the table.
TEST(ManPage, OptionsAreTheTablesOptions) {
  const std::string options = Section(PlainSource(), "OPTIONS");
  ASSERT_FALSE(options.empty());
  for (const OptionRow& o : ProgramOptions()) {
    EXPECT_TRUE(std::regex_search(options, std::regex("\n\\.TP\n\\.B[IR]? [^\n]*" + std::string(o.name) + "\\b")))
        << o.name << " has no entry";
  }
  const std::regex entry("\n\\.TP\n\\.B[IR]? (\\S+)");
  int seen = 0;
  for (auto it = std::sregex_iterator(options.begin(), options.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string word = (*it)[1];
    const std::string name = word.substr(0, word.find('='));
    bool known = false;
    for (const OptionRow& o : ProgramOptions()) {
      known = known || o.name == name || (o.shortName != 0 && name == std::string{'-', o.shortName});
    }
    EXPECT_TRUE(known) << "the entry " << word << " is no option of the table";
    ++seen;
  }
  EXPECT_GE(seen, static_cast<int>(ProgramOptions().size()));
}

// Every variable of the table has an entry of ENVIRONMENT, and every entry
// there is a variable of the table.
TEST(ManPage, VariablesAreTheTablesVariables) {
  const std::string environment = Section(PlainSource(), "ENVIRONMENT");
  ASSERT_FALSE(environment.empty());
  for (const VariableRow& v : ProgramVariables()) {
    EXPECT_NE(environment.find("\n.B " + std::string(v.name) + "\n"), std::string::npos) << v.name << " has no entry";
  }
  const std::regex entry("\n\\.T[PQ]\n\\.B ([A-Z][A-Z0-9_]*)\n");
  int seen = 0;
  for (auto it = std::sregex_iterator(environment.begin(), environment.end(), entry); it != std::sregex_iterator();
       ++it) {
    bool known = false;
    for (const VariableRow& v : ProgramVariables()) known = known || v.name == (*it)[1].str();
    EXPECT_TRUE(known) << (*it)[1] << " is described, but is no variable of the table";
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// Exit status 2 names what gives the file of each observer that writes one,
// as the observers' table has them.
TEST(ManPage, ExitStatusTwoNamesEveryObserversFile) {
  const std::string statuses = Section(PlainSource(), "EXIT STATUS");
  const size_t from = statuses.find("\n.B 2\n");
  ASSERT_NE(from, std::string::npos);
  const std::string two = statuses.substr(from, statuses.find("\n.B 3\n") - from);
  for (const ObserverRow& row : ProgramObservers()) {
    EXPECT_NE(two.find(row.from), std::string::npos) << row.from << " is not named under exit status 2";
  }
}

// Each backend of the program's table has an entry of QZCHECK_PORT, and one
// for its NAME:ARGUMENT form when it takes one.
TEST(ManPage, DescribesEveryPortBackend) {
  const std::string page = PlainSource();
  const size_t from = page.find("\n.B QZCHECK_PORT\n");
  const size_t to = page.find("\n.B QZCHECK_TRACE\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // Needs QZCHECK_TRACE to come after QZCHECK_PORT in the page; the slice keeps a backend's name
  // elsewhere from counting.
  const std::string entries = page.substr(from, to - from);
  for (const PortBackend* backend : ProgramPortBackends()) {
    const std::string name = backend->name;
    // The name must be a whole word on the macro line itself. It goes into the pattern as it is,
    // so regex characters in a name would act as such.
    EXPECT_TRUE(std::regex_search(entries, std::regex("\n\\.TP\n\\.[BIR]+ [^\n]*\\b" + name + "\\b")))
        << name << " has no entry";
    // A backend whose forms contain "NAME:" needs that second entry as well.
    if (std::string(backend->forms).find(name + ":") != std::string::npos) {
      EXPECT_TRUE(std::regex_search(entries, std::regex("\n\\.TP\n\\.[BIR]+ [^\n]*\\b" + name + ":")))
          << name << ":... has no entry";
    }
  }
}

// Each fault option of the simulator has an entry that names the pins the
// simulator takes for it, as the simulator's own table gives them.
TEST(ManPage, NamesThePinsOfEveryFault) {
  const std::string page = PlainSource();
  for (const std::string& name : sim::FaultOptionNames()) {
    const size_t entry = page.find("\n.TP\n.BI " + name + "= ");
    ASSERT_NE(entry, std::string::npos) << name << " has no entry";
    // For the last entry find gives npos; the length is then far too large and substr stops at the
    // end of the page.
    const size_t next = page.find("\n.TP", entry + 1);
    std::string text = page.substr(entry, next - entry);
    // A pin list wrapped over two source lines still matches once the line ends are blanks.
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    const std::string pins = sim::FaultOptionPins(name);
    // A fault without pins needs its entry and nothing more.
    if (pins.empty()) continue;
    EXPECT_NE(text.find(pins), std::string::npos) << name << " takes pins " << pins << "; the page says:" << text;
  }
  for (const char* other : {".BR at=3BC \", \" at=378 \", \" at=278", ".BI variant= n", ".B absent"}) {
    EXPECT_NE(page.find(std::string("\n.TP\n") + other), std::string::npos) << other;
  }
}

// The paragraph of the page that begins with `start`, up to the next .PP.
std::string Paragraph(const std::string& page, const std::string& start) {
  const size_t from = page.find("\n" + start);
  if (from == std::string::npos) return "";
  return page.substr(from, page.find("\n.PP\n", from) - from);
}

// The names the text sets in italics, one a line (".I name", ".IR name ,"), in order.
std::vector<std::string> ItalicNames(const std::string& text) {
  std::vector<std::string> names;
  const std::regex italic("\n\\.IR? ([a-z_0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), italic); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// Runs of three boxes in two reports: failures with suspects, one without
// (the pin charged), one with none named, a torn line, a box that never
// answered and a run that passed.
std::map<std::string, std::string> SummaryReports() {
  const auto start = [](const std::string& id, const std::string& label) {
    return R"({"event":"start","time":"2027-01-04T08:00:00.000Z","run":")" + id +
           R"(","schema":2,"version":"1.1.0","backend":"ppdev","address":"0x378","variant":1,"mode":"loop",)"
           R"("priority":"normal","slice_us":0,"device":"/dev/parport0","host":"line-3","label":")" +
           label + "\"}\n";
  };
  const auto bad = [](const std::string& id, int pass, int pin, const std::string& evidence) {
    return R"({"event":"step","time":"2027-01-04T08:00:01.000Z","run":")" + id + R"(","pass":)" + std::to_string(pass) +
           R"(,"step":3,"name":"GND pins test","result":"bad","pin":)" + std::to_string(pin) + evidence + "}\n" +
           R"({"event":"pass","time":"2027-01-04T08:00:02.000Z","run":")" + id + R"(","pass":)" + std::to_string(pass) +
           R"(,"result":"bad","seconds":2.5})" + "\n";
  };
  const auto end = [](const std::string& id, const std::string& result) {
    return R"({"event":"end","time":"2027-01-04T09:00:00.000Z","run":")" + id + R"(","result":")" + result +
           R"(","passes":0,"seconds":3600})" + "\n";
  };
  const std::string evidence = R"(,"register":"0xE2","expected":"0xF7","read":"0xFF","suspects":)";
  const std::string line =
      start("a1", "SN-1") + bad("a1", 1, 20, evidence + "[20]") + bad("a1", 2, 12, evidence + "[12,11]") +
      end("a1", "fail") + start("a2", "SN-2") + bad("a2", 1, 7, "") + end("a2", "fail") +
      R"({"event":"step","time":"2027-01-04T09:00:00.000Z","run":"a3","pass":1,"step":3,"na)" + "\n" +
      start("a3", "SN-2") + bad("a3", 1, 20, evidence + "[]") + end("a3", "fail") + start("n1", "SN-9") +
      R"({"event":"end","time":"2027-01-04T08:00:00.000Z","run":"n1","result":"no-answer",)"
      R"x("passes":0,"seconds":0,"reason":"no programmer answers at 0x378 (backend ppdev)"})x" +
      "\n";
  const std::string more = start("b1", "SN-1") +
                           R"({"event":"pass","time":"2027-01-04T08:00:07.000Z","run":"b1","pass":1,"result":"ok",)"
                           R"("seconds":7.5})" +
                           "\n" + end("b1", "pass");
  return {{"line.jsonl", line}, {"more.jsonl", more}};
}

ReportRuns ReadSummaryReports() {
  const std::map<std::string, std::string> files = SummaryReports();
  std::vector<ReportText> reports;
  reports.reserve(files.size());
  for (const auto& [name, text] : files) reports.push_back({name, text});
  return ReadReports(reports);
}

// The CSV's columns are named in the order of the summary's table.
TEST(ManPage, NamesTheSummarysCsvColumnsInTheirOrder) {
  const std::vector<std::string> named = ItalicNames(Paragraph(PlainSource(), "The CSV has a header"));
  std::vector<std::string> columns, order;
  for (const SummaryColumn& c : SummaryColumns()) columns.emplace_back(c.name);
  for (const std::string& name : named) {
    if (std::find(columns.begin(), columns.end(), name) != columns.end() &&
        std::find(order.begin(), order.end(), name) == order.end()) {
      order.push_back(name);
    }
  }
  EXPECT_EQ(order, columns);
}

// A run object of the JSON holds the CSV's columns in their order after its
// type, form and number, as the page says; every other field of a run or
// the total is named on the page, and so is the form.
TEST(ManPage, NamesEveryFieldOfTheSummarysJson) {
  const std::string paragraph = Paragraph(PlainSource(), "The JSON has one object a line");
  const std::vector<std::string> named = ItalicNames(paragraph);
  EXPECT_NE(paragraph.find("(the form of the objects, " + std::to_string(kSummaryJsonFormat) + ";"), std::string::npos)
      << paragraph;
  const std::string json = SummaryText(ReadSummaryReports(), SummaryFormat::Json);
  std::vector<std::string> columns;
  for (const SummaryColumn& c : SummaryColumns()) columns.emplace_back(c.name);
  std::vector<std::string> runFields;
  size_t objects = 0;
  for (size_t at = 0, end = json.find('\n'); end != std::string::npos; at = end + 1, end = json.find('\n', at)) {
    ++objects;
    std::string error;
    const std::optional<JsonRecord> r = ParseJsonRecord(std::string_view(json).substr(at, end - at), &error);
    ASSERT_TRUE(r.has_value()) << error;
    const bool run = r->Find("type") != nullptr && r->Find("type")->text == "run";
    std::vector<std::string> fields;
    for (const JsonField& f : r->Fields()) fields.emplace_back(f.name);
    if (run) {
      ASSERT_GE(fields.size(), 3 + columns.size());
      EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 3),
                (std::vector<std::string>{"type", "json_format_version", "number"}));
      EXPECT_EQ(std::vector<std::string>(fields.begin() + 3, fields.begin() + 3 + static_cast<long>(columns.size())),
                columns);
      runFields = fields;
    }
    for (const std::string& field : fields) {
      const bool covered = run ? std::find(columns.begin(), columns.end(), field) != columns.end()
                               : std::find(runFields.begin(), runFields.end(), field) != runFields.end();
      if (!covered) {
        EXPECT_NE(std::find(named.begin(), named.end(), field), named.end()) << field << " not named";
      }
    }
  }
  EXPECT_EQ(objects, 6u) << json;
}

// Where the test runs DuckDB: a folder of its own, with the reports.
class RecipeFolder {
 public:
  RecipeFolder() {
    char name[] = "/tmp/qz-recipe-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~RecipeFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(path_ + "/" + name) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// The page's DuckDB recipe, run with DuckDB on reports with a torn line,
// comes to the summary's own figures: the failed passes of each box, and the
// failures by pin in the order the summary ranks them.
TEST(ManPage, DuckDbRecipeCountsAsTheSummaryDoes) {
  const std::string page = PlainSource();
  const size_t intro = page.find("into DuckDB or a spreadsheet");
  ASSERT_NE(intro, std::string::npos);
  const size_t from = page.find("\n.EX\n", intro), to = page.find("\n.EE\n", intro);
  ASSERT_LT(from, to);
  std::vector<std::string> shell, sql;
  std::istringstream block(page.substr(from + 5, to - from - 5));
  for (std::string line; std::getline(block, line);) {
    const std::string duckdb = "duckdb -c \"";
    if (line.rfind(duckdb, 0) == 0) {
      sql.push_back(line.substr(duckdb.size()));
    } else if (!sql.empty() && sql.back().back() != '"') {
      sql.back() += "\n" + line;
    } else {
      shell.push_back(line);
    }
  }
  ASSERT_EQ(shell.size(), 1u);
  ASSERT_EQ(sql.size(), 2u);
  for (std::string& q : sql) {
    ASSERT_EQ(q.back(), '"') << q;
    q.pop_back();
  }

  RecipeFolder dir;
  ASSERT_FALSE(dir.path().empty());
  std::filesystem::create_directory(dir.path() + "/reports");
  for (const auto& [name, text] : SummaryReports()) dir.Write("reports/" + name, text);
  const std::string qzcheck = "qzcheck ";
  ASSERT_EQ(shell[0].rfind(qzcheck, 0), 0u) << shell[0];
  const std::string summary = "cd " + dir.path() + " && " + std::string(QZCHECK_BINARY) + " " +
                              shell[0].substr(qzcheck.size()) + " 2>/dev/null";
  EXPECT_NE(std::system(summary.c_str()), -1);
  ASSERT_FALSE(dir.Read("runs.csv").empty()) << shell[0];

  const std::string build = std::filesystem::path(QZCHECK_BINARY).parent_path();
  auto run = [&](const std::string& query, std::string* rows) {
    dir.Write("query.sql", query);
    const std::string cmd = "cd " + dir.path() + " && bash " + std::string(QZ_SOURCE_DIR) + "/tests/doc/duckdb.sh " +
                            build + " query.sql >rows 2>errors";
    const int status = std::system(cmd.c_str());
    *rows = dir.Read("rows");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string byBox, byPin;
  const int status = run(sql[0], &byBox);
  if (status == 77) GTEST_SKIP() << "DuckDB: " << byBox;
  ASSERT_EQ(status, 0) << sql[0] << "\n" << dir.Read("errors");
  ASSERT_EQ(run(sql[1], &byPin), 0) << sql[1] << "\n" << dir.Read("errors");

  // The summary's figures in the recipe's order.
  const ReportRuns runs = ReadSummaryReports();
  ASSERT_GE(runs.lines.notRead, 1u) << "no torn line";
  const auto output = MakeSummaryOutput(SummaryFormat::Text, [](std::string_view) {});
  SummaryCollector collector({output.get()});
  for (const RunSummary& r : runs.runs) collector.Add(r);
  collector.AddFile(runs.lines);
  const SummaryTotals& totals = collector.Finish();
  std::vector<BoxTally> boxes = totals.boxes;
  // A box that was never tested failed nothing either: its sum is null, and comes last.
  const auto failed = [](const BoxTally& b) {
    return b.tally.notTested == b.tally.runs ? -1 : static_cast<int64_t>(b.tally.bad);
  };
  std::stable_sort(boxes.begin(), boxes.end(), [&](const BoxTally& a, const BoxTally& b) {
    return failed(a) != failed(b) ? failed(a) > failed(b) : a.box < b.box;
  });
  std::string wantByBox, wantByPin;
  for (const BoxTally& b : boxes) {
    wantByBox += b.box + "\t" + std::to_string(b.tally.runs) + "\t" +
                 (failed(b) < 0 ? std::string() : std::to_string(failed(b))) + "\n";
  }
  std::vector<int> pins;
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    if (totals.total.blamed[pin] > 0) pins.push_back(pin);
  }
  std::stable_sort(pins.begin(), pins.end(),
                   [&](int a, int b) { return totals.total.blamed[a] > totals.total.blamed[b]; });
  for (const int pin : pins) wantByPin += std::to_string(pin) + "\t" + std::to_string(totals.total.blamed[pin]) + "\n";
  EXPECT_EQ(byBox, wantByBox);
  EXPECT_EQ(byPin, wantByPin);
}

}  // namespace
}  // namespace qz
