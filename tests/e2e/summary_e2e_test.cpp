// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary through the real binary: its exit status, its CSV and
// JSON rows against the reports they come from, runs read twice, and the
// lines by box.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "tests/e2e/e2e_common.h"
#include "tests/support/csv_rows.h"

namespace qz::test {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome Summary(const TempDir& dir, const std::string& args, const std::string& env = "") {
  const std::string cmd = "cd " + dir.path() + " && env -u TERM " + env + " " + QzcheckBinary() + " --summary " + args +
                          " </dev/null >out 2>err";
  const int rc = std::system(cmd.c_str());
  Outcome o;
  if (WIFEXITED(rc)) o.status = WEXITSTATUS(rc);
  o.out = dir.Read("out");
  o.err = dir.Read("err");
  return o;
}

// A loop of `passes` passes of box `label` (as JSON text) on `device`, the passes in `bad`
// failing at step 3 with pin `pin` the suspect; cut short without an end record.
std::string Loop(const std::string& id, const std::string& label, const std::string& device, int passes,
                 const std::vector<int>& bad, int pin = 20, bool ended = true) {
  std::string t = R"({"event":"start","time":"2026-12-23T20:00:00.000Z","run":")" + id +
                  R"(","schema":2,"version":"1.1.0","backend":"ppdev","address":"0x378","variant":1,"mode":"loop",)"
                  R"("priority":"fifo:10","slice_us":100,"label":")" +
                  label + R"(","host":"line-3","device":")" + device + "\"}\n";
  for (int p = 1; p <= passes; ++p) {
    const bool fails = std::find(bad.begin(), bad.end(), p) != bad.end();
    const std::string head = R"({"event":"step","time":"2026-12-23T21:00:00.000Z","run":")" + id + R"(","pass":)" +
                             std::to_string(p) + R"(,"step":)";
    for (int s = 1; s <= (fails ? 3 : 10); ++s) {
      t += head + std::to_string(s) + R"(,"name":"GND pins test","result":)" +
           (fails && s == 3
                ? R"("bad","pin":)" + std::to_string(pin) +
                      R"(,"register":"0xE2","expected":"0xF7","read":"0xFF","suspects":[)" + std::to_string(pin) + "]}"
                : std::string(R"("ok","pin":null})")) +
           "\n";
    }
    t += R"({"event":"pass","time":"2026-12-23T21:00:07.000Z","run":")" + id + R"(","pass":)" + std::to_string(p) +
         R"(,"result":")" + (fails ? "bad" : "ok") + R"(","seconds":7.5})" + "\n";
  }
  if (ended) {
    t += R"({"event":"end","time":"2026-12-24T06:00:00.000Z","run":")" + id + R"(","result":")" +
         (bad.empty() ? "pass" : "fail") + R"(","passes":)" + std::to_string(passes - static_cast<int>(bad.size())) +
         R"(,"seconds":36000})" + "\n";
  }
  return t;
}

// A text field of a record, as this program writes them.
std::string Field(const std::string& record, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(record, m, std::regex("\"" + name + "\":\"([^\"]*)\""))) return "";
  return m[1];
}

TEST(SummaryEndToEnd, ExitStatusSaysWhetherEveryRunPassedAndEveryFileWasRead) {
  TempDir dir;
  dir.Write("pass.jsonl", Loop("p1", "SN-1", "/dev/parport0", 3, {}));
  dir.Write("fail.jsonl", Loop("f1", "SN-1", "/dev/parport0", 3, {2}));
  dir.Write("cut.jsonl", Loop("c1", "SN-1", "/dev/parport0", 3, {}, 20, false));
  const struct {
    const char* files;
    int status;
    const char* err;
  } cases[] = {
      {"pass.jsonl", 0, ""},
      {"pass.jsonl fail.jsonl", 1, ""},
      {"cut.jsonl pass.jsonl", 1, ""},
      {"pass.jsonl gone.jsonl", 2, "qzcheck: cannot open 'gone.jsonl': No such file or directory\n"},
      {"fail.jsonl gone.jsonl", 2, "qzcheck: cannot open 'gone.jsonl': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    for (const char* format : {"", "--format=csv ", "--format=json "}) {
      const Outcome o = Summary(dir, format + std::string(c.files));
      EXPECT_EQ(o.status, c.status) << format << c.files;
      EXPECT_EQ(o.err, c.err) << format << c.files;
    }
  }
  // A file not read leaves the others summed up.
  const Outcome o = Summary(dir, "gone.jsonl pass.jsonl");
  EXPECT_NE(o.out.find("\nSummary of 1 run in 1 report: 35 records\n"), std::string::npos) << o.out;
}

// A real failing run and a real passing one through the simulated box, and a
// box whose label needs quoting: a CSV row and a JSON object for each, as
// their records give them.
TEST(SummaryEndToEnd, CsvAndJsonRowsAreTheRunsOfTheReports) {
  TempDir dir;
  const std::string report = dir.path() + "/runs.jsonl";
  ASSERT_EQ(std::system(("cd " + dir.path() + " && QZCHECK_PORT=sim:gnd-dead=20 " + QzcheckBinary() +
                         " --self-test --quiet --report=runs.jsonl >/dev/null 2>&1; QZCHECK_PORT=sim " +
                         QzcheckBinary() + " --self-test --quiet --report=runs.jsonl >/dev/null 2>&1")
                            .c_str()),
            0);
  dir.Write("line.jsonl", Loop("b7", R"(SN \"7\", bay 2)", "direct:0x378", 4, {3}, 12));
  const std::vector<std::string> records = ReadLines(report);
  std::vector<std::string> starts, ends;
  for (const std::string& r : records) {
    if (r.find(R"({"event":"start")") == 0) starts.push_back(r);
    if (r.find(R"({"event":"end")") == 0) ends.push_back(r);
  }
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(ends.size(), 2u);

  const Outcome csv = Summary(dir, "--format=csv runs.jsonl line.jsonl");
  EXPECT_EQ(csv.status, 1) << csv.err;
  const auto rows = CsvRows(csv.out);
  ASSERT_EQ(rows.size(), 4u) << csv.out;
  // The cells of a row by the header's names (the columns' list and order are the summary's table's).
  auto cells = [&](size_t row, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
      const auto at = std::find(rows[0].begin(), rows[0].end(), name);
      EXPECT_NE(at, rows[0].end()) << "no column " << name;
      const auto i = static_cast<size_t>(at - rows[0].begin());
      out.push_back(at == rows[0].end() || i >= rows[row].size() ? "?" : rows[row][i]);
    }
    return out;
  };
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(rows[i + 1].size(), rows[0].size());
    EXPECT_EQ(cells(i + 1, {"run", "backend", "start", "end", "passes_run", "result"}),
              (std::vector<std::string>{Field(starts[i], "run"), "sim", Field(starts[i], "time"),
                                        Field(ends[i], "time"), "1", Field(ends[i], "result")}));
  }
  const std::vector<std::string> failure = {"passes_ok",         "failed_passes", "result", "first_failure_step",
                                            "first_failure_pin", "suspects",      "reason"};
  EXPECT_EQ(cells(1, failure), (std::vector<std::string>{"0", "1", "fail", "3", "20", "20", ""}));
  EXPECT_EQ(cells(2, failure), (std::vector<std::string>{"1", "0", "pass", "", "", "", ""}));
  EXPECT_EQ(
      cells(3, {"run", "label", "host", "device", "backend", "start", "end", "passes_run", "passes_ok", "failed_passes",
                "result", "first_failure_step", "first_failure_pin", "suspects"}),
      (std::vector<std::string>{"b7", R"(SN "7", bay 2)", "line-3", "direct:0x378", "ppdev", "2026-12-23T20:00:00.000Z",
                                "2026-12-24T06:00:00.000Z", "4", "3", "1", "fail", "3", "12", "12"}));
  EXPECT_NE(csv.out.find("\r\nb7,\"SN \"\"7\"\", bay 2\",line-3,"), std::string::npos) << csv.out;

  const Outcome json = Summary(dir, "--format=json runs.jsonl line.jsonl");
  EXPECT_EQ(json.status, 1) << json.err;
  const std::vector<std::string> objects = ReadLines(dir.path() + "/out");
  ASSERT_EQ(objects.size(), 4u) << json.out;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::regex_search(objects[i],
                                  std::regex(R"(^\{"type":"run","json_format_version":[1-9][0-9]*,"number":)" +
                                             std::to_string(i + 1) + R"(,"run":")" + Field(starts[i], "run") + "\",")))
        << objects[i];
    EXPECT_NE(objects[i].find(R"(,"where":"runs.jsonl:)"), std::string::npos) << objects[i];
    EXPECT_EQ(Field(objects[i], "start"), Field(starts[i], "time"));
    EXPECT_EQ(Field(objects[i], "end"), Field(ends[i], "time"));
    EXPECT_EQ(Field(objects[i], "result"), Field(ends[i], "result"));
  }
  EXPECT_NE(objects[0].find(R"("failures_by_pin":{"20":1},"first_failure":{"pass":1,"step":3,"pin":20,)"),
            std::string::npos)
      << objects[0];
  EXPECT_NE(objects[2].find(R"("label":"SN \"7\", bay 2","host":"line-3","device":"direct:0x378")"), std::string::npos)
      << objects[2];
  EXPECT_TRUE(std::regex_search(
      objects[3], std::regex(R"(^\{"type":"total","json_format_version":[1-9][0-9]*,"files":2,"files_not_read":0,)")))
      << objects[3];
  EXPECT_NE(objects[3].find(R"("runs":3,"runs_passed":1,"runs_cut_short":0,"runs_not_tested":0,"passes_run":6,)"
                            R"("passes_ok":4,"failed_passes":2,)"),
            std::string::npos)
      << objects[3];
}

// A run read twice, from a file given twice or from two files, is one run;
// the summary names each one it left out, and where it read it first.
TEST(SummaryEndToEnd, ARunReadTwiceCountsOnce) {
  TempDir dir;
  dir.Write("a.jsonl", Loop("r1", "SN-1", "/dev/parport0", 2, {}) + Loop("r2", "SN-1", "/dev/parport0", 2, {1}));
  dir.Write("copy.jsonl", Loop("r2", "SN-1", "/dev/parport0", 2, {1}));
  const Outcome csv = Summary(dir, "--format=csv a.jsonl a.jsonl copy.jsonl");
  EXPECT_EQ(CsvRows(csv.out).size(), 3u) << csv.out;
  EXPECT_EQ(csv.err,
            "qzcheck: left out run r1 at a.jsonl:1: read before at a.jsonl:1\n"
            "qzcheck: left out run r2 at a.jsonl:25: read before at a.jsonl:25\n"
            "qzcheck: left out run r2 at copy.jsonl:1: read before at a.jsonl:25\n");
  const Outcome text = Summary(dir, "a.jsonl a.jsonl copy.jsonl");
  for (const char* part : {"Summary of 2 runs in 3 reports: ", "3 runs read twice left out (listed at the end)\n",
                           "Total: 2 runs, 1 passed\n  passes: 4 run, 3 OK, 1 failed\n",
                           "\nRuns read twice, left out: 3\n  run r1 at a.jsonl:1, read before at a.jsonl:1\n"}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << " in:\n" << text.out;
  }
}

// Runs of several boxes: a line for each box, the boxes without a label by
// their device, and no socket that adds up two boxes' failures.
TEST(SummaryEndToEnd, ALineForEachBox) {
  TempDir dir;
  dir.Write("line.jsonl", Loop("a1", "SN-1", "/dev/parport0", 5, {2, 4}) +
                              Loop("b1", "SN-2", "/dev/parport1", 3, {1}, 7) +
                              Loop("a2", "SN-1", "/dev/parport1", 2, {}) + Loop("c1", "", "/dev/parport2", 2, {}));
  const Outcome o = Summary(dir, "line.jsonl");
  EXPECT_EQ(o.status, 1);
  for (const char* part : {"\nBy box:\n  SN-1: 2 runs, 7 passes, 2 failed; failures by pin: pin 20 in 2\n",
                           "\n  SN-2: 1 run, 3 passes, 1 failed; failures by pin: pin 7 in 1\n",
                           "\n  /dev/parport2 on line-3: 1 run, 2 passes, 0 failed; no failure\n",
                           "(the failures of 2 boxes are not drawn on one socket: each box's socket is under By box)",
                           "    pin 20: 2 -> | 20 2     o 21 |\n", "\n    pin 7: 1 -> |  7 1     o 34 |\n"}) {
    EXPECT_NE(o.out.find(part), std::string::npos) << part << " in:\n" << o.out;
  }
  EXPECT_EQ(o.out.find("Failures at each pin", o.out.find("\nTotal:")),
            o.out.find("Failures at each pin", o.out.find("\nBy box:")))
      << "the total draws no socket of its own:\n"
      << o.out;
}

// A run's line of the JSON Lines (the form for a script that follows a
// report) is written as soon as its end record is read: with the next run
// still to come on standard input, the first one's is already out. (The CSV's
// header names the --meta keys of all runs, so it holds its rows to the end.)
TEST(SummaryEndToEnd, WritesARunOnceItsEndRecordIsRead) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (const int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(QzcheckBinary().c_str(), "qzcheck", "--summary", "--format=json", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // What comes out up to a line that holds `piece`, or up to 30 s (a hung reader fails).
  std::string got;
  auto readUntil = [&](const std::string& piece) {
    for (int waited = 0; got.find(piece) == std::string::npos && waited < 300; ++waited) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got.find(piece) != std::string::npos;
  };
  const std::string first = Loop("r1", "SN-1", "/dev/parport0", 2, {});
  ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  EXPECT_TRUE(readUntil(R"("run":"r1")")) << "no line for the ended run before the next one: " << got;
  const std::string second = Loop("r2", "SN-2", "/dev/parport1", 2, {1});
  ASSERT_EQ(write(in[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  close(in[1]);
  EXPECT_TRUE(readUntil(R"("run":"r2")")) << got;
  EXPECT_TRUE(readUntil(R"({"type":"total")")) << "the total is read before the pipe is closed: " << got;
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
}  // namespace qz::test
