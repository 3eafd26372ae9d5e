// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/station_runs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>

#include "tests/support/child.h"
#include "tests/support/fault_runs.h"

namespace qz::test {

namespace {

// Runs the qzcheck binary on several boxes at once or on one box alone, and compares what it
// printed and recorded for each box. Output goes to files in the test's folder, is read back after
// the child ends or times out, and is stripped of times and run ids so that two runs can be
// compared as text. In a station run, printed lines are sorted to boxes by label and records by
// run id. A run that ends void is repeated until it does not or the tries are used up.
std::vector<std::string> LinesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line without the elapsed time that the machine's load lengthens.
std::string WithoutElapsed(const std::string& line) {
  static const std::regex elapsed(" in [0-9]+(\\.[0-9]+)? s");
  return std::regex_replace(line, elapsed, " in (time) s");
}

// A record without what differs from run to run of the same box.
std::string WithoutTimes(const std::string& record) {
  // The leading comma goes with the field, so {"event":"end","run":"a1","seconds":2.5} becomes
  // {"event":"end"}.
  static const std::regex times(R"re(,"(time|run)":"[^"]*"|,"seconds":[0-9.e+-]+)re");
  return std::regex_replace(record, times, "");
}

std::string RunOf(const std::string& record) {
  static const std::regex run(R"re("run":"([^"]*)")re");
  std::smatch m;
  return std::regex_search(record, m, run) ? m[1].str() : "";
}

bool EndsVoid(const std::vector<std::string>& records) {
  // Only the last record counts, so a report cut off before its end record is not void.
  return !records.empty() && records.back().find(R"("event":"end")") != std::string::npos &&
         records.back().find(R"("result":"void")") != std::string::npos;
}

}  // namespace

StationTestLock::StationTestLock() {
  // Blocks until any other holder lets go. O_CLOEXEC keeps the descriptor out of the programs the
  // test starts, which would otherwise hold the lock beyond the close in the destructor.
  fd_ = ::open("/tmp/qzcheck-station-e2e.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

StationTestLock::~StationTestLock() {
  if (fd_ >= 0) ::close(fd_);
}

StationRunSeen RunStationOf(const std::string& qzcheck, const TempDir& dir, const std::vector<StationTestBox>& boxes,
                            const std::string& args, int tries) {
  std::string file;
  // A label must hold no space, since the printed lines are split at their first space below.
  for (const StationTestBox& b : boxes) file += b.label + " " + b.port + "\n";
  dir.Write("station.txt", file);
  StationRunSeen seen;
  for (seen.tries = 1;; ++seen.tries) {
    // Emptied for each try, so that the records read below come from this try alone.
    dir.Write("station.jsonl", "");
    ChildProcess run(
        qzcheck + " --station=station.txt --report=station.jsonl " + args + " </dev/null >station.out 2>station.err",
        dir.path());
    // Nothing after 300 seconds; the child is then killed when `run` goes out of scope at the end
    // of this try.
    seen.status = run.Wait(std::chrono::seconds(300));
    seen.err = dir.Read("station.err");
    seen.boxes.assign(boxes.size(), {});
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < boxes.size(); ++i) index[boxes[i].label] = i;
    // The boxes' lines come before the blank line of the summary.
    for (const std::string& line : LinesOf(dir.path() + "/station.out")) {
      if (line.empty()) break;
      const size_t space = line.find(' ');
      const auto box = index.find(line.substr(0, space));
      if (box == index.end()) {
        // Put into the error text, so that ExpectEachBoxAsAlone, which wants it empty, fails on a
        // stray line.
        seen.err += "a line of no box: " + line + "\n";
        continue;
      }
      seen.boxes[box->second].lines.push_back(WithoutElapsed(line.substr(space + 1)));
    }
    // Each record goes with the box whose start record opened its run.
    std::map<std::string, size_t> boxOfRun;
    for (const std::string& record : LinesOf(dir.path() + "/station.jsonl")) {
      if (record.find(R"("event":"start")") != std::string::npos) {
        for (const auto& [label, i] : index) {
          // The closing quote is part of the search, so label A1 does not match a record of A10.
          if (record.find(R"("label":")" + label + "\"") != std::string::npos) boxOfRun[RunOf(record)] = i;
        }
      }
      const auto box = boxOfRun.find(RunOf(record));
      if (box != boxOfRun.end()) seen.boxes[box->second].records.push_back(record);
    }
    bool voided = false;
    for (BoxRunSeen& b : seen.boxes) {
      b.voided = EndsVoid(b.records);
      voided |= b.voided;
      // Must follow the sorting above, because it removes the run id that RunOf reads.
      for (std::string& r : b.records) r = WithoutTimes(r);
    }
    // One void box repeats the whole station. The last try is returned even if void, and at least
    // one run is made whatever `tries` is.
    if (!voided || seen.tries >= tries) return seen;
  }
}

std::vector<std::string> EightBoxesFaults() {
  // The empty string is a box without a fault; the first fault listed for each new step follows,
  // up to eight boxes. With the present table that is stuck-high=1 (step 1), short=12:3 (step 5),
  // short=38:5 (step 4), then steps 2, 3, 6 and 7.
  std::vector<std::string> faults = {""};
  std::vector<int> steps;
  for (const FaultRun& f : kFaultRuns) {
    if (faults.size() == 8) break;
    // Faults at no pin are passed over, which also leaves out the runs that pass with step 0.
    if (f.faulty == 0 || std::find(steps.begin(), steps.end(), f.step) != steps.end()) continue;
    steps.push_back(f.step);
    faults.emplace_back(f.options);
  }
  return faults;
}

void ExpectEachBoxAsAlone(const std::vector<StationTestBox>& boxes, const StationRunSeen& station,
                          const std::vector<BoxRunSeen>& alone, bool voidIsBusy) {
  EXPECT_EQ(station.err, "");
  // Fatal checks, as the loops below index all three lists with the same i.
  ASSERT_EQ(station.boxes.size(), boxes.size());
  ASSERT_EQ(alone.size(), boxes.size());
  // A box VOID even alone, after its tries: the machine's other work disturbs
  // any run's timing, and the station's runs cannot be held to it.
  for (size_t i = 0; i < boxes.size(); ++i) {
    // The skip leaves the function, so this loop runs before any comparison: one void box means
    // that no box is compared.
    if (alone[i].voided) GTEST_SKIP() << "skipped: " << boxes[i].label << " ended VOID alone too; the machine is busy";
    if (voidIsBusy && station.boxes[i].voided) {
      GTEST_SKIP() << "skipped: " << boxes[i].label << " ended VOID in the station after " << station.tries
                   << " tries; the machine is too busy for every box's server at once";
    }
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    const BoxRunSeen& got = station.boxes[i];
    const BoxRunSeen& want = alone[i];
    // Reached with a void box only when voidIsBusy is false; it is then a failure and not a skip.
    EXPECT_FALSE(got.voided) << boxes[i].label << " VOID in the station, after " << station.tries << " tries";
    // Checked apart because two empty lists would compare equal.
    EXPECT_FALSE(got.lines.empty()) << boxes[i].label;
    EXPECT_EQ(got.lines, want.lines) << boxes[i].label << " on " << boxes[i].port;
    EXPECT_FALSE(got.records.empty()) << boxes[i].label;
    EXPECT_EQ(got.records, want.records) << boxes[i].label << " on " << boxes[i].port;
  }
}

BoxRunSeen RunAlone(const std::string& qzcheck, const TempDir& dir, const StationTestBox& box, const std::string& args,
                    int tries) {
  BoxRunSeen seen;
  for (int attempt = 1;; ++attempt) {
    const std::string name = "alone-" + box.label;
    dir.Write(name + ".jsonl", "");
    // Single quotes keep the shell from interpreting the port and label, so neither may contain
    // one itself.
    ChildProcess run("QZCHECK_PORT='" + box.port + "' " + qzcheck + " --self-test '--label=" + box.label +
                         "' --report=" + name + ".jsonl " + args + " </dev/null >" + name + ".out 2>" + name + ".err",
                     dir.path());
    const std::optional<int> status = run.Wait(std::chrono::seconds(120));
    seen = {};
    for (const std::string& line : LinesOf(dir.path() + "/" + name + ".out"))
      seen.lines.push_back(WithoutElapsed(line));
    for (const std::string& record : LinesOf(dir.path() + "/" + name + ".jsonl")) {
      seen.records.push_back(record);
    }
    // Exit status 4 counts as void even without an end record. A time-out leaves no status, which
    // does not equal 4.
    seen.voided = status == 4 || EndsVoid(seen.records);
    for (std::string& r : seen.records) r = WithoutTimes(r);
    if (!seen.voided || attempt >= tries) return seen;
  }
}

}  // namespace qz::test
