// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary over files that may be missing: the exit status, the
// error lines and the runs summed up.
#include "app/summary_command.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qz {
namespace {

// Feeds RunSummary through a reader callback in place of the disk. The callback gets a path and
// either fills the text and returns true, or fills the error and returns false. The table pairs
// lists of paths with the status, the error lines and the first line of the summary; a last test
// checks how standard input is named. Both share this one complete run, a start and an end record.
const std::string kRun =
    R"({"event":"start","time":"2026-12-24T10:00:00.000Z","schema":2,"backend":"sim","address":"0x278","mode":"single"})"
    "\n"
    R"({"event":"end","time":"2026-12-24T10:00:07.000Z","result":"pass","passes":1,"seconds":7})"
    "\n";

struct StatusCase {
  // Also the test's name, so it must be unique and made of letters, digits and underscores.
  const char* name;
  std::vector<std::string> paths;
  // 0 once a run was read, even beside a missing file; 1 when the files could be read but held no
  // run; 2 when there was no run and a file failed to open.
  int status;
  std::vector<std::string> errors;
  const char* firstLine;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name << ": " << ::testing::PrintToString(c.paths) << " -> status " << c.status;
}

class SummaryStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SummaryStatus, IsZeroOnceARunIsRead) {
  const StatusCase& c = GetParam();
  // "gone.jsonl" is left out on purpose, so looking it up fails.
  const std::map<std::string, std::string> files = {
      {"run.jsonl", kRun}, {"empty.jsonl", ""}, {"junk.jsonl", "not a record\n"}, {"-", kRun}};
  std::vector<std::string> asked;
  const SummaryOutcome outcome =
      RunSummary(c.paths, [&](const std::string& path, std::string* text, std::string* error) {
        asked.push_back(path);
        const auto it = files.find(path);
        if (it == files.end()) {
          *error = "cannot open '" + path + "': No such file or directory";
          return false;
        }
        *text = it->second;
        return true;
      });
  // A file that fails to open does not stop the ones after it.
  EXPECT_EQ(asked, c.paths) << "every file is read, in order";
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.errors, c.errors);
  EXPECT_EQ(outcome.text.substr(0, outcome.text.find('\n')), c.firstLine);
}

// A file that cannot be opened is not counted as a report, hence "1 report" for two paths. In that
// case the open error stands alone, without the "no run" line.
INSTANTIATE_TEST_SUITE_P(
    Files, SummaryStatus,
    ::testing::Values(StatusCase{"one_run", {"run.jsonl"}, 0, {}, "Summary of 1 run in 1 report: 2 records"},
                      StatusCase{"standard_input", {"-"}, 0, {}, "Summary of 1 run in 1 report: 2 records"},
                      StatusCase{"a_run_and_a_missing_file",
                                 {"gone.jsonl", "run.jsonl"},
                                 0,
                                 {"cannot open 'gone.jsonl': No such file or directory"},
                                 "Summary of 1 run in 1 report: 2 records"},
                      StatusCase{"no_run_in_the_files",
                                 {"empty.jsonl", "junk.jsonl"},
                                 1,
                                 {"no run in the reports: no start record was read"},
                                 "Summary of 0 runs in 2 reports: 0 records, 1 line not read (listed at the end)"},
                      StatusCase{"no_run_and_a_missing_file",
                                 {"empty.jsonl", "gone.jsonl"},
                                 2,
                                 {"cannot open 'gone.jsonl': No such file or directory"},
                                 "Summary of 0 runs in 1 report: 0 records"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryCommand, NamesStandardInputAsStdin) {
  const SummaryOutcome outcome = RunSummary({"-"}, [](const std::string&, std::string* text, std::string*) {
    *text = "junk\n" + kRun;
    return true;
  });
  EXPECT_NE(outcome.text.find("Run 1, stdin:2: a single run started"), std::string::npos) << outcome.text;
  EXPECT_NE(outcome.text.find("  stdin:1: not a record"), std::string::npos) << outcome.text;
}

}  // namespace
}  // namespace qz
