// SPDX-License-Identifier: GPL-2.0-or-later
// The station through the real binary without a terminal: several simulated
// boxes at once, one faulty; --diagnose passed on to every box; a wrong
// simulator option in the file; a box's process killed or crashing; SIGTERM
// to the station, each box's own record of its port writes ending with the
// reset; and the metrics file against the report.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/child.h"
#include "tests/support/link_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/station_runs.h"

namespace qz::test {
namespace {

using std::chrono::seconds;

std::string Command(const std::string& args) { return QzcheckBinary() + " " + args; }

// The records of a report, each a whole line (an object, its line end there).
std::vector<std::string> Records(const std::string& path) {
  std::vector<std::string> records;
  for (const std::string& line : ReadLines(path)) {
    EXPECT_TRUE(line.starts_with("{\"event\":") && line.ends_with("}")) << "not a whole record: " << line;
    records.push_back(line);
  }
  return records;
}

// A field of a record whose value is a plain string (no escapes in these tests' labels).
std::string Text(const std::string& record, std::string_view name) {
  const std::string key = "\"" + std::string(name) + "\":\"";
  const size_t at = record.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return record.substr(from, record.find('"', from) - from);
}

// The records of each box (by the label of its run's start record), in order.
std::map<std::string, std::vector<const std::string*>> ByLabel(const std::vector<std::string>& records) {
  std::map<std::string, std::string> labelOfRun;
  std::map<std::string, std::vector<const std::string*>> out;
  for (const std::string& r : records) {
    if (Text(r, "event") == "start") labelOfRun[Text(r, "run")] = Text(r, "label");
    out[labelOfRun[Text(r, "run")]].push_back(&r);
  }
  return out;
}

// The process of the station's box whose label is `label`; -1 when there is none.
int BoxProcess(int station, const std::string& label) {
  for (const int child : ChildrenOf(station)) {
    std::ifstream in("/proc/" + std::to_string(child) + "/cmdline");
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(std::string("--label=") + label + '\0') != std::string::npos) return child;
  }
  return -1;
}

size_t CountOf(const std::vector<const std::string*>& records, std::string_view event) {
  size_t n = 0;
  for (const std::string* r : records) n += Text(*r, "event") == event;
  return n;
}

TEST(StationEndToEnd, SeveralBoxesAtOnceEachLineWholeWithItsLabelAndTheMetricsAgreeWithTheReport) {
  TempDir dir;
  dir.Write("st.txt", "# three boxes, one faulty\nA1 sim\n\nB2 sim:gnd-dead=20\nC3 sim:variant=1\n");
  ChildProcess run(Command("--station=st.txt --report=r.jsonl --metrics=m.prom --html=p.html --meta=operator=Ann "
                           "</dev/null >out 2>err"),
                   dir.path());
  ASSERT_EQ(run.Wait(seconds(60)), std::optional<int>(1)) << dir.Read("err");
  const std::vector<std::string> out = ReadLines(dir.path() + "/out");
  const std::set<std::string> labels = {"A1", "B2", "C3"};
  // Each box's lines as --self-test prints them, each with the label in front,
  // until the blank line before the summary.
  size_t boxLines = 0;
  std::map<std::string, std::string> last;
  for (const std::string& line : out) {
    if (line.empty()) break;
    const std::string label = line.substr(0, line.find(' '));
    ASSERT_TRUE(labels.count(label)) << "a line of no box: " << line;
    last[label] = line.substr(label.size() + 1);
    ++boxLines;
  }
  EXPECT_GT(boxLines, 3 * kSelfTestSteps);
  EXPECT_EQ(last["A1"], kAllStepsOk);
  EXPECT_EQ(last["C3"], kAllStepsOk);
  EXPECT_EQ(last["B2"].rfind("FAIL: step 3", 0), 0u) << last["B2"];
  EXPECT_TRUE(dir.Exists("p.html"));
  EXPECT_NE(dir.Read("out").find("Total: 3 runs, 2 passed"), std::string::npos) << dir.Read("out");

  const std::vector<std::string> records = Records(dir.path() + "/r.jsonl");
  const auto boxes = ByLabel(records);
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& [label, recs] : boxes) {
    EXPECT_TRUE(labels.count(label)) << label;
    EXPECT_EQ(Text(*recs.front(), "event"), "start");
    EXPECT_NE(recs.front()->find(R"("meta":{"operator":"Ann"})"), std::string::npos) << "--meta reaches every box";
    EXPECT_EQ(Text(*recs.back(), "event"), "end");
  }

  // The metrics: a valid exposition, and the figures the report gives.
  const std::string metrics = dir.Read("m.prom");
  for (const auto& [label, recs] : boxes) {
    std::map<std::string, int> passes;
    for (const std::string* r : recs) passes[Text(*r, "result")] += Text(*r, "event") == "pass";
    for (const auto& [result, n] : passes) {
      if (n == 0) continue;
      EXPECT_NE(metrics.find("qzcheck_passes_total{label=\"" + label + "\",result=\"" + result + "\"} " +
                             std::to_string(n) + "\n"),
                std::string::npos)
          << label << " " << result << "\n"
          << metrics;
    }
    EXPECT_NE(
        metrics.find("qzcheck_runs_total{label=\"" + label + "\",result=\"" + Text(*recs.back(), "result") + "\"} 1\n"),
        std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("qzcheck_run_in_progress{label=\"" + label + "\"} 0\n"), std::string::npos) << metrics;
  }
  EXPECT_NE(metrics.find("qzcheck_failing_passes_by_pin_total{label=\"B2\",pin=\"20\"} 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("qzcheck_failing_passes_by_step_total{label=\"B2\",step=\"3\"} 1\n"), std::string::npos);
  if (std::system("command -v promtool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "promtool (Debian's prometheus) not installed";
  EXPECT_EQ(std::system(("promtool check metrics <" + dir.path() + "/m.prom").c_str()), 0) << metrics;
}

// Eight built-in boxes at once finish as each does alone: the same lines,
// verdicts and evidence. A run that ends VOID (its timing disturbed by a
// machine busy with other work) says nothing of the station: it is made again,
// twice at most, as the VM test does.
TEST(StationEndToEnd, EightBoxesAtOnceFinishAsEachAlone) {
  TempDir dir;
  const StationTestLock oneAtATime;
  std::vector<StationTestBox> boxes;
  for (const std::string& faults : EightBoxesFaults()) {
    boxes.push_back({"S" + std::to_string(boxes.size() + 1), faults.empty() ? "sim" : "sim:" + faults});
  }
  ASSERT_EQ(boxes.size(), 8u);
  const StationRunSeen station = RunStationOf(QzcheckBinary(), dir, boxes, "", 3);
  EXPECT_EQ(station.status, std::optional<int>(1)) << "seven boxes are faulty";
  std::vector<BoxRunSeen> alone;
  alone.reserve(boxes.size());
  for (const StationTestBox& box : boxes) alone.push_back(RunAlone(QzcheckBinary(), dir, box, "", 3));
  ExpectEachBoxAsAlone(boxes, station, alone);
  EXPECT_EQ(station.boxes.front().lines.back(), kAllStepsOk);
}

// A wrong option of the simulator is refused with the file read: no box is
// opened, not even the good one before it, which would make its record file.
TEST(StationEndToEnd, AWrongSimulatorOptionIsRefusedAtItsLineBeforeAnyBoxIsTouched) {
  TempDir dir;
  dir.Write("st.txt", "A sim:record=a.rec\n# the faulty one\nB sim:cap-dead=1\n");
  ChildProcess run(Command("--station=st.txt --report=r.jsonl </dev/null >out 2>err"), dir.path());
  ASSERT_EQ(run.Wait(seconds(60)), std::optional<int>(2)) << dir.Read("err");
  const std::vector<std::string> err = ReadLines(dir.path() + "/err");
  ASSERT_EQ(err.size(), 1u) << dir.Read("err");
  EXPECT_EQ(err[0].rfind("qzcheck: st.txt:3: ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find("cap-dead takes pins"), std::string::npos) << err[0];
  EXPECT_FALSE(dir.Exists("a.rec"));
  EXPECT_FALSE(dir.Exists("r.jsonl"));
  EXPECT_EQ(dir.Read("out"), "");
}

// How a box's process ends before its result: killed, or crashed (its crash
// handler resets the port and the process dies of the signal).
struct CutShortCase {
  const char* name;  // the signal as the station's line names it
  int signal;
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << "box A's process ended by " << c.name; }

class BoxCutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(BoxCutShort, IsCutShortAndTheOthersGoOnAndPass) {
  const CutShortCase& c = GetParam();
  TempDir dir;
  dir.Write("st.txt", "A sim\nB sim:variant=1\n");
  // No core file of the crash in the test's folder.
  ChildProcess run("sh -c 'ulimit -c 0; exec " +
                       Command("--station=st.txt --loop=2 --report=r.jsonl --metrics=m.prom") +
                       "' </dev/null >out 2>err",
                   dir.path());
  ASSERT_TRUE(WaitUntil(
      [&] { return BoxProcess(run.pid(), "A") > 0 && dir.Read("r.jsonl").find("\"step\"") != std::string::npos; }));
  kill(BoxProcess(run.pid(), "A"), c.signal);
  ASSERT_EQ(run.Wait(seconds(60)), std::optional<int>(1)) << dir.Read("err");
  EXPECT_NE(dir.Read("out").find(std::string("A cut short: its self-test was ended by ") + c.name), std::string::npos)
      << dir.Read("out");
  EXPECT_NE(dir.Read("out").find("B PASS: 2 passes"), std::string::npos) << dir.Read("out");
  EXPECT_NE(dir.Read("out").find("Total: 2 runs, 1 passed"), std::string::npos) << dir.Read("out");
  const std::vector<std::string> records = Records(dir.path() + "/r.jsonl");
  const auto boxes = ByLabel(records);
  ASSERT_EQ(boxes.count("A"), 1u);
  EXPECT_EQ(CountOf(boxes.at("A"), "end"), 0u);
  ASSERT_EQ(boxes.count("B"), 1u);
  EXPECT_EQ(Text(*boxes.at("B").back(), "result"), "pass");
  const std::string metrics = dir.Read("m.prom");
  EXPECT_NE(metrics.find("qzcheck_runs_total{label=\"A\",result=\"cut-short\"} 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("qzcheck_runs_total{label=\"B\",result=\"pass\"} 1\n"), std::string::npos) << metrics;
}

INSTANTIATE_TEST_SUITE_P(Signals, BoxCutShort,
                         ::testing::Values(CutShortCase{"SIGKILL", SIGKILL}, CutShortCase{"SIGSEGV", SIGSEGV}),
                         [](const ::testing::TestParamInfo<CutShortCase>& info) {
                           return std::string(info.param.name);
                         });

// The port writes of a box's simulator record (sim:record=FILE), each as
// "PORT VALUE" in hex ("027A E4").
std::vector<std::string> RecordedWrites(const std::string& path) {
  std::vector<std::string> writes;
  for (const std::string& line : ReadLines(path)) {
    const size_t port = line.find(' ', line.find(' ') + 1);
    if (port != std::string::npos) writes.push_back(line.substr(port + 1));
  }
  return writes;
}

// The simulated box with the writes it takes kept as its record writes them.
class WriteRecordingBox : public sim::SimulatedProgrammer {
 public:
  using SimulatedProgrammer::SimulatedProgrammer;
  void Out(uint16_t port, uint8_t value) override {
    SimulatedProgrammer::Out(port, value);
    writes.push_back(Hex4(port) + " " + Hex(value));
  }
  std::vector<std::string> writes;

 private:
  static std::string Hex4(unsigned v) { return Hex(v >> 8) + Hex(v & 0xFF); }
};

// The port writes of the program's reset (ResetProgrammer) of a box with
// these simulator options at 0x278.
std::vector<std::string> ResetWrites(const std::string& options) {
  LinkFixture fx;
  std::string error;
  WriteRecordingBox box(*sim::ParseOptions(options, &error), fx.clock);
  fx.UsePort(box);
  fx.link.PortBase = 0x278;
  fx.link.ActivatePort();
  box.writes.clear();
  fx.link.ResetProgrammer();
  return box.writes;
}

// --diagnose goes on to every box: each box's diagnosis after its result
// line, with its label in front, and its diagnosis record after its end record.
TEST(StationEndToEnd, DiagnoseGoesToEveryBox) {
  TempDir dir;
  dir.Write("st.txt", "A sim\nB sim:stuck-low=17\n");
  ChildProcess run(Command("--station=st.txt --diagnose --quiet --report=r.jsonl </dev/null >out 2>err"), dir.path());
  ASSERT_EQ(run.Wait(seconds(60)), std::optional<int>(1)) << dir.Read("err");
  const std::vector<std::string> out = ReadLines(dir.path() + "/out");
  EXPECT_NE(std::find(out.begin(), out.end(), "A Diagnosis: no fault"), out.end()) << dir.Read("out");
  EXPECT_NE(std::find(out.begin(), out.end(),
                      "B   stuck-low=17: pin 17 reads low whatever drives it (a short to ground or a dead input)"),
            out.end())
      << dir.Read("out");
  const std::vector<std::string> records = Records(dir.path() + "/r.jsonl");
  const auto boxes = ByLabel(records);
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& [label, recs] : boxes) {
    ASSERT_GE(recs.size(), 2u) << label;
    EXPECT_EQ(Text(*recs.back(), "event"), "diagnosis") << label;
    EXPECT_EQ(Text(*recs[recs.size() - 2], "event"), "end") << label;
  }
}

TEST(StationEndToEnd, SigtermResetsEveryBoxEachReportEndsInterruptedAndTheStationExits143) {
  TempDir dir;
  // Each box keeps a record of the port writes it takes, which no other box shares.
  const std::map<std::string, std::string> options = {{"A", ""}, {"B", "variant=8"}, {"C", "gnd-dead=20"}};
  std::string file;
  for (const auto& [label, o] : options)
    file += label + " sim:" + o + (o.empty() ? "" : ",") + "record=" + label + ".rec\n";
  dir.Write("st.txt", file);
  ChildProcess run(Command("--station=st.txt --loop --keep-going --report=r.jsonl </dev/null >out 2>err"), dir.path());
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> records = Records(dir.path() + "/r.jsonl");
    const auto boxes = ByLabel(records);
    return boxes.size() == 3 && CountOf(boxes.begin()->second, "step") > 0 &&
           CountOf(std::next(boxes.begin())->second, "step") > 0 && CountOf(boxes.rbegin()->second, "step") > 0;
  }));
  run.Signal(SIGTERM);
  ASSERT_EQ(run.Wait(seconds(60)), std::optional<int>(128 + SIGTERM)) << dir.Read("err");
  const std::vector<std::string> records = Records(dir.path() + "/r.jsonl");
  const auto boxes = ByLabel(records);
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& [label, recs] : boxes) {
    EXPECT_EQ(Text(*recs.back(), "event"), "end") << label;
    EXPECT_EQ(Text(*recs.back(), "result"), "interrupted") << label;
  }
  for (const auto& [label, o] : options) {
    EXPECT_NE(dir.Read("out").find(label + " STOPPED"), std::string::npos) << dir.Read("out");
    // The box's last writes are the whole reset, then no more than the port
    // idled: writes to the control register (0x27A), none that reaches a register.
    const std::vector<std::string> writes = RecordedWrites(dir.path() + "/" + label + ".rec");
    const std::vector<std::string> reset = ResetWrites(o);
    ASSERT_FALSE(reset.empty());
    const auto at = std::find_end(writes.begin(), writes.end(), reset.begin(), reset.end());
    ASSERT_NE(at, writes.end()) << label << ": no whole reset in its record";
    for (auto w = at + static_cast<long>(reset.size()); w != writes.end(); ++w) {
      EXPECT_EQ(w->rfind("027A ", 0), 0u) << label << ": after its last reset, " << *w;
    }
  }
}

TEST(MetricsEndToEnd, TheSelfTestsFiguresAreThoseOfItsReport) {
  TempDir dir;
  ChildProcess run("QZCHECK_PORT=sim:flaky=20:50:7 " +
                       Command("--self-test --loop=3 --keep-going --label=S7 --report=r.jsonl --metrics=m.prom "
                               "</dev/null >out 2>err"),
                   dir.path());
  ASSERT_TRUE(run.Wait(seconds(60))) << dir.Read("err");
  const std::vector<std::string> records = Records(dir.path() + "/r.jsonl");
  std::map<std::string, int> passes;
  std::map<std::string, int> pins;
  for (const std::string& r : records) {
    if (Text(r, "event") == "pass") ++passes[Text(r, "result")];
    if (Text(r, "event") == "step" && Text(r, "result") == "bad") {
      const size_t at = r.find("\"pin\":");
      ++pins[r.substr(at + 6, r.find_first_of(",}", at) - at - 6)];
    }
  }
  const std::string metrics = dir.Read("m.prom");
  for (const auto& [result, n] : passes) {
    EXPECT_NE(metrics.find("qzcheck_passes_total{label=\"S7\",result=\"" + result + "\"} " + std::to_string(n) + "\n"),
              std::string::npos)
        << result << "\n"
        << metrics;
  }
  for (const auto& [pin, n] : pins) {
    EXPECT_NE(metrics.find("qzcheck_failing_passes_by_pin_total{label=\"S7\",pin=\"" + pin + "\"} " +
                           std::to_string(n) + "\n"),
              std::string::npos)
        << pin << "\n"
        << metrics;
  }
  EXPECT_NE(metrics.find("qzcheck_runs_total{label=\"S7\",result=\"" + Text(records.back(), "result") + "\"} 1\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("qzcheck_last_run_end_timestamp_seconds{label=\"S7\"} "), std::string::npos) << metrics;
  if (std::system("command -v promtool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "promtool (Debian's prometheus) not installed";
  EXPECT_EQ(std::system(("promtool check metrics <" + dir.path() + "/m.prom").c_str()), 0) << metrics;
}

}  // namespace
}  // namespace qz::test
