// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary over files that may be missing: the exit status, the
// error lines, and the same summary whatever the pieces the files come in
// and however many threads read them.
#include "app/summary_command.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qz {
namespace {

// Runs SummaryCommand against a small set of reports in memory and compares its status, output and
// error lines. Run writes the records of one run, kFiles gives them names, and Summarize hands
// them to the command through a SummaryIo whose calls either serve these texts or collect what is
// written into an Outcome. The table covers the status and the total line, and the later tests
// cover runs read twice, the independence from pieces and threads, and a page that cannot be
// created.
std::string Run(const std::string& id, const std::string& result, bool ended = true) {
  // Only a result of "fail" makes the step bad. A void or interrupted run has a good step, so its
  // end record alone sets it apart from a passing one.
  std::string text = R"({"event":"start","time":"2026-12-24T10:00:00.000Z","run":")" + id +
                     R"(","schema":2,"backend":"sim","address":"0x278","mode":"single"})"
                     "\n" +
                     R"({"event":"step","time":"2026-12-24T10:00:01.000Z","run":")" + id +
                     R"(","pass":1,"step":1,"name":"TTL I/O test","result":")" +
                     (result == "fail" ? R"(bad","pin":3})" : R"(ok","pin":null})") + "\n";
  // Without the end record a run has two records instead of three, as when a report is cut off.
  if (ended) {
    text += R"({"event":"end","time":"2026-12-24T10:00:07.000Z","run":")" + id + R"(","result":")" + result +
            R"(","passes":1,"seconds":7})"
            "\n";
  }
  return text;
}

// The run id tells whether two runs are the same: both.jsonl repeats p1 of pass.jsonl and adds p2.
// The name "-" is looked up like any other, so standard input needs no special case here.
const std::map<std::string, std::string> kFiles = {{"pass.jsonl", Run("p1", "pass")},
                                                   {"fail.jsonl", Run("f1", "fail")},
                                                   {"void.jsonl", Run("v1", "void")},
                                                   {"stopped.jsonl", Run("s1", "interrupted")},
                                                   {"cut.jsonl", Run("c1", "", false)},
                                                   {"empty.jsonl", ""},
                                                   {"junk.jsonl", "not a record\n"},
                                                   {"-", Run("i1", "pass")},
                                                   {"both.jsonl", Run("p1", "pass") + Run("p2", "pass")}};

// A file handed over a few bytes at a time, so that lines span pieces.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) {}
  // Gives the smaller of what the caller asks for and the set piece size. At the end of the text
  // the piece comes back empty while the result is still true, so the end is told by the empty
  // piece and not by a failure. The position moves by what was really given, so it can reach the
  // size of the text but not pass it.
  bool Read(std::string* piece, size_t most, std::string*) override {
    *piece = text_.substr(at_, std::min(most, piece_));
    at_ += piece->size();
    return true;
  }

 private:
  std::string text_;
  size_t piece_;
  size_t at_ = 0;
};

struct Outcome {
  // Differs from the statuses 0, 1 and 2 that the tests expect.
  int status = -1;
  std::string out;
  std::vector<std::string> errors;
};

// The default piece of 1 MiB is larger than any text in kFiles, so a file comes whole unless a
// test asks for smaller pieces.
Outcome Summarize(const std::vector<std::string>& paths, SummaryOptions options = {}, size_t piece = 1 << 20) {
  Outcome o;
  SummaryIo io;
  // Each call makes a source of its own with its own position, so a path given twice is read from
  // the start both times. The map itself is only read.
  io.open = [piece](const std::string& path, std::string* error) -> std::unique_ptr<ByteSource> {
    const auto it = kFiles.find(path);
    if (it == kFiles.end()) {
      *error = "cannot open '" + path + "': No such file or directory";
      return nullptr;
    }
    return std::make_unique<PieceSource>(it->second, piece);
  };
  // Creating a file fails whatever its name, so a test that names a page takes the failure path.
  io.create = [](const std::string& path, std::string* error) -> std::unique_ptr<ByteSink> {
    *error = "cannot create '" + path + "': Permission denied";
    return nullptr;
  };
  // Output is gathered in one string, so a test sees the whole text however many calls it was
  // written in.
  io.out = [&](std::string_view text, std::string*) {
    o.out.append(text);
    return true;
  };
  io.error = [&](const std::string& line) { o.errors.push_back(line); };
  o.status = SummaryCommand(paths, options, io);
  return o;
}

struct StatusCase {
  const char* name;
  std::vector<std::string> paths;
  int status;
  std::vector<std::string> errors;
  const char* totalLine;  // the line that opens the total
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name << ": " << ::testing::PrintToString(c.paths) << " -> status " << c.status;
}

class SummaryStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SummaryStatus, TellsWhetherEveryRunPassedAndEveryFileWasRead) {
  const StatusCase& c = GetParam();
  const Outcome o = Summarize(c.paths);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.errors, c.errors);
  // The newline put before both texts makes the total match only as a whole line, even when it is
  // the first line of the output.
  EXPECT_NE(("\n" + o.out).find(std::string("\n") + c.totalLine + "\n"), std::string::npos) << o.out;
}

const std::string kNoRun = "no run in the reports: no start record was read";
const std::string kGone = "cannot open 'gone.jsonl': No such file or directory";

INSTANTIATE_TEST_SUITE_P(
    Files, SummaryStatus,
    ::testing::Values(
        StatusCase{"a_passing_run", {"pass.jsonl"}, 0, {}, "Summary of 1 run in 1 report: 3 records"},
        StatusCase{"standard_input", {"-"}, 0, {}, "Summary of 1 run in 1 report: 3 records"},
        StatusCase{"two_passing_files", {"pass.jsonl", "-"}, 0, {}, "Summary of 2 runs in 2 reports: 6 records"},
        StatusCase{"a_failing_run", {"pass.jsonl", "fail.jsonl"}, 1, {}, "Summary of 2 runs in 2 reports: 6 records"},
        StatusCase{"a_void_run", {"void.jsonl", "pass.jsonl"}, 1, {}, "Summary of 2 runs in 2 reports: 6 records"},
        StatusCase{"an_interrupted_run", {"stopped.jsonl"}, 1, {}, "Summary of 1 run in 1 report: 3 records"},
        StatusCase{"a_run_cut_short", {"cut.jsonl", "pass.jsonl"}, 1, {}, "Summary of 2 runs in 2 reports: 5 records"},
        StatusCase{"a_missing_file_and_a_passing_run",
                   {"gone.jsonl", "pass.jsonl"},
                   2,
                   {kGone},
                   "Summary of 1 run in 1 report: 3 records"},
        StatusCase{"a_missing_file_and_a_failing_run",
                   {"fail.jsonl", "gone.jsonl"},
                   2,
                   {kGone},
                   "Summary of 1 run in 1 report: 3 records"},
        StatusCase{"no_run_in_the_files",
                   {"empty.jsonl", "junk.jsonl"},
                   1,
                   {kNoRun},
                   "Summary of 0 runs in 2 reports: 0 records, 1 line not read (listed at the end)"},
        StatusCase{"no_run_and_a_missing_file",
                   {"empty.jsonl", "gone.jsonl"},
                   2,
                   {kGone},
                   "Summary of 0 runs in 1 report: 0 records"},
        StatusCase{"a_file_given_twice",
                   {"pass.jsonl", "pass.jsonl"},
                   0,
                   {},
                   "Summary of 1 run in 2 reports: 6 records, 1 run read twice left out (listed at the end)"},
        StatusCase{"a_run_in_two_files",
                   {"both.jsonl", "pass.jsonl"},
                   0,
                   {},
                   "Summary of 2 runs in 2 reports: 9 records, 1 run read twice left out (listed at the end)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryCommand, NamesTheRunLeftOutAndWhereItWasReadFirst) {
  const Outcome text = Summarize({"both.jsonl", "pass.jsonl"});
  // The place is the line of the start record, and the file earlier in the argument order keeps
  // the run.
  EXPECT_NE(text.out.find("Runs read twice, left out: 1\n  run p1 at pass.jsonl:1, read before at both.jsonl:1\n"),
            std::string::npos)
      << text.out;
  const Outcome csv = Summarize({"both.jsonl", "pass.jsonl"}, {SummaryFormat::Csv, "", 0});
  // In CSV form the notice is an error line, while the text form has it in the summary itself.
  EXPECT_EQ(csv.errors, std::vector<std::string>{"left out run p1 at pass.jsonl:1: read before at both.jsonl:1"});
}

// Lines cut across the pieces a file comes in, and files read by one thread
// or by many, give the same summary, the same status and the same errors.
TEST(SummaryCommand, IsTheSameWhateverThePiecesAndTheThreads) {
  // Mixes the hard cases: a missing file, a junk line, a run cut short, and p1 in both the first
  // and the sixth path. A thread may finish pass.jsonl before both.jsonl, yet the copy left out
  // must still be the one in pass.jsonl.
  const std::vector<std::string> paths = {"both.jsonl", "fail.jsonl", "gone.jsonl", "cut.jsonl",
                                          "junk.jsonl", "pass.jsonl", "-",          "void.jsonl"};
  for (const SummaryFormat format : {SummaryFormat::Text, SummaryFormat::Csv, SummaryFormat::Json}) {
    // The reference is one thread with each file in a single piece.
    const Outcome one = Summarize(paths, {format, "", 1});
    // The missing gone.jsonl sets this status, over the 1 that the failing run would give.
    EXPECT_EQ(one.status, 2);
    // With pieces of 1 byte every line is cut at each character, and 64 bytes is still shorter
    // than a start record.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{64}}) {
      // Eight threads match the eight paths, and three have to share them unevenly.
      for (const unsigned threads : {1u, 3u, 8u}) {
        const Outcome o = Summarize(paths, {format, "", threads}, piece);
        EXPECT_EQ(o.out, one.out) << "pieces of " << piece << ", " << threads << " threads";
        EXPECT_EQ(o.status, one.status);
        EXPECT_EQ(o.errors, one.errors);
      }
    }
  }
}

// The report passes and would give 0 by itself, so the 2 can come only from the page.
TEST(SummaryCommand, APageThatCannotBeMadeIsStatusTwoBeforeAnythingIsRead) {
  const Outcome o = Summarize({"pass.jsonl"}, {SummaryFormat::Text, "/nowhere/page.html", 0});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, std::vector<std::string>{"cannot create '/nowhere/page.html': Permission denied"});
  EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace qz
