// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test without the screen, start-up included, against the
// simulated box: exit status, lines, report records and tones for a table
// of faults and addresses; the end on a terminating signal.
#include "app/batch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/startup.h"
#include "link/registers.h"
#include "platform/host/signals.h"
#include "platform/host/write_behind.h"
#include "platform/ports/port_gate.h"
#include "report/report.h"
#include "report/summary.h"
#include "selftest/sequence.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/support/param_names.h"
#include "tests/support/register_ops.h"
#include "tests/support/session_fixture.h"

namespace qz {
namespace {

using Lines = std::vector<std::string>;

// The steps of a pass, and the result line of a single run that passed them all.
constexpr int kSteps = kSelfTestSteps;
const std::string kAllStepsOk = "PASS: " + std::to_string(kSteps) + " steps OK";
// The line of the last step of a pass that passed it.
const std::string kLastStepOk = std::string(SelfTestSequence[kSteps - 1].caption) + " OK";

// A record in short: its event and result ("step 3 bad 20 0xE2 0xF7 0xFF [20]", "end fail 0",
// "start 0x278 single"; the start names the simulated box as its device), a failing step's evidence after its pin
// ("step 3 bad 20 0xE2 0xF7 0xFF [20]"), or the line itself when it is not a record.
std::string Brief(const std::string& line) {
  static const std::regex start(
      R"re(^\{"event":"start","time":"[0-9T:.Z-]+",)re"
      R"re("run":"[0-9a-f]{16}","schema":2,"version":"[0-9]+\.[0-9]+\.[0-9]+","backend":"sim",)re"
      R"re("address":"(0x[0-9A-F]+)","variant":([0-9]),"mode":"(single|loop)","priority":"normal","slice_us":0,)re"
      R"re("device":"sim"(,"host":"[^"]*")?(,"diagnose":true)?\}\n$)re");
  static const std::regex step(
      R"re(^\{"event":"step","time":"[^"]+","run":"[0-9a-f]{16}","pass":[0-9]+,"step":([0-9]+),"name":"[^"]+",)re"
      R"re("result":"(ok|bad|void)","pin":(null|[0-9]+))re"
      R"re((,"register":"(0x[0-9A-F]{2})","expected":"(0x[0-9A-F]{2})","read":"(0x[0-9A-F]{2})",)re"
      R"re("suspects":\[([0-9,]*)\])?\}\n$)re");
  static const std::regex pass(R"re(^\{"event":"pass","time":"[^"]+",)re"
                               R"re("run":"[0-9a-f]{16}","pass":([0-9]+),"result":"(ok|bad|void)",)re"
                               R"re("seconds":[0-9.]+\}\n$)re");
  static const std::regex end(R"re(^\{"event":"end","time":"[^"]+",)re"
                              R"re("run":"[0-9a-f]{16}","result":"([a-z-]+)","passes":([0-9]+),)re"
                              R"re("seconds":[0-9.]+(,"reason":"[^"]*"|,"ended_by":"([a-z]+)")?\}\n$)re");
  std::smatch m;
  if (std::regex_match(line, m, start)) return "start " + m[1].str() + " " + m[3].str() + " v" + m[2].str();
  if (std::regex_match(line, m, step)) {
    std::string brief = "step " + m[1].str() + " " + m[2].str() + (m[3] == "null" ? "" : " " + m[3].str());
    if (m[4].matched) brief += " " + m[5].str() + " " + m[6].str() + " " + m[7].str() + " [" + m[8].str() + "]";
    return brief;
  }
  if (std::regex_match(line, m, pass)) return "pass " + m[1].str() + " " + m[2].str();
  if (std::regex_match(line, m, end)) return "end " + m[1].str() + " " + m[2].str();
  return line;
}

// Both ends are included: OkSteps(1, 2) gives "step 1 ok" and "step 2 ok". It is empty when from
// is greater than to.
Lines OkSteps(int from, int to) {
  Lines l;
  for (int s = from; s <= to; ++s) l.push_back("step " + std::to_string(s) + " ok");
  return l;
}

// Joins the parts in the order given, so an expected record list reads like the run: start, good
// steps, then the ending.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The arguments after the program's name.
using Args = std::vector<std::string>;

// The session of `qzcheck --self-test ...` as main builds it, its report's
// lines in the sink, on the simulated box that QZCHECK_PORT=sim:OPTIONS opens.
class BatchTest : public ::testing::Test {
 protected:
  BatchTest() {
    fx.host.port = nullptr;
    fx.host.reportLines = &sink;
  }

  test::SessionFixture fx;
  sim::SimulatedProgrammer* box = nullptr;  // the session's port, once it is opened
  test::MemorySink sink;

  void Plug(const std::string& options) { fx.env.vars["QZCHECK_PORT"] = options.empty() ? "sim" : "sim:" + options; }
  // A port of the test's in place of the simulator, named as `backend`'s.
  void UsePort(PortIo& port, const std::string& backend) {
    fx.host.port = &port;
    fx.env.vars["QZCHECK_PORT"] = backend;
  }
  int Run(const Args& args) {
    Args line{"qzcheck"};
    line.insert(line.end(), args.begin(), args.end());
    if (!fx.Open(line)) {
      ADD_FAILURE() << ::testing::PrintToString(fx.errors);
      return -1;
    }
    box = dynamic_cast<sim::SimulatedProgrammer*>(&fx.session->port());
    return RunBatchSelfTest(*fx.session, fx.out, fx.err);
  }
  Lines Records() const {
    Lines brief;
    for (const std::string& l : sink.lines) brief.push_back(Brief(l));
    return brief;
  }
};

struct FaultCase {
  const char* name;
  const char* sim;
  Args options;
  // Setting files by name, with their contents. The same map is compared again after the run.
  std::map<std::string, std::string> files;
  int status;
  std::string stepLine;  // a line stdout must hold; "" for none
  std::string last;      // the start of the last line of stdout
  Lines records;
  // In these cases a good pass gives one tone, a failure two and a quiet run none, so two good
  // passes in a loop also give two.
  size_t tones;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; without it a
// failing case would be shown as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.sim << "\" -> status " << c.status << ", \"" << c.stepLine << "\", last \"" << c.last
      << "\", " << c.tones << " tones";
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test next to the one BatchTest already has.
class BatchFaults : public BatchTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BatchFaults, ExitStatusLinesRecordsAndTones) {
  const FaultCase& c = GetParam();
  Plug(c.sim);
  fx.files.files = c.files;
  EXPECT_EQ(Run(c.options), c.status);
  const Lines out = fx.out.Lines();
  ASSERT_FALSE(out.empty());
  if (!c.stepLine.empty()) {
    EXPECT_NE(std::find(out.begin(), out.end(), c.stepLine), out.end()) << fx.out.text;
  }
  EXPECT_EQ(out.back().substr(0, c.last.size()), c.last) << fx.out.text;
  EXPECT_TRUE(fx.err.text.empty()) << fx.err.text;
  EXPECT_EQ(Records(), c.records);
  EXPECT_EQ(fx.speaker.tones.size(), c.tones);
  EXPECT_TRUE(box->AllSwitchesOff());
  EXPECT_TRUE(box->SafetyViolations().empty());
  EXPECT_EQ(test::RegisterOps(fx.trace.lines, fx.link().PortBase).back(), "ctrl E4") << "the port is idled last";
  EXPECT_EQ(fx.files.files, c.files) << "the setting files are never written";
}

Args Single(bool quiet = false) {
  Args a{"--self-test"};
  if (quiet) a.push_back("--quiet");
  return a;
}
Args Loop(uint32_t passes, bool quiet = false) {
  Args a{"--self-test", passes == 0 ? "--loop" : "--loop=" + std::to_string(passes)};
  if (quiet) a.push_back("--quiet");
  return a;
}
Args Diagnose() { return {"--self-test", "--diagnose"}; }
Args At(uint16_t index) { return {"--self-test", "--address=LPT" + std::to_string(index + 1)}; }

INSTANTIATE_TEST_SUITE_P(
    Faults, BatchFaults,
    ::testing::Values(FaultCase{"healthy",
                                "",
                                Single(),
                                {},
                                0,
                                kLastStepOk,
                                kAllStepsOk,
                                Concat({{"start 0x278 single v1"}, OkSteps(1, kSteps), {"pass 1 ok", "end pass 1"}}),
                                1},
                      FaultCase{
                          "bridged_pins",
                          "short=3:12",
                          Single(),
                          {},
                          1,
                          "Step 1: TTL I/O test ...... BAD P12",
                          "FAIL: step 1 (TTL I/O test), pin 12; suspect pin 3",
                          {"start 0x278 single v1", "step 1 bad 12 0xE0 0x00 0x04 [3]", "pass 1 bad", "end fail 0"},
                          2},
                      FaultCase{"dead_ground",
                                "gnd-dead=20",
                                Single(),
                                {},
                                1,
                                "Step 3: GND pins test...... BAD P20",
                                "FAIL: step 3 (GND pins test), pin 20; suspect pin 20",
                                Concat({{"start 0x278 single v1"},
                                        OkSteps(1, 2),
                                        {"step 3 bad 20 0xE2 0xF7 0xFF [20]", "pass 1 bad", "end fail 0"}}),
                                2},
                      FaultCase{"other_board",
                                "variant=8",
                                Single(),
                                {},
                                1,
                                "Step 3: GND pins test...... BAD P17",
                                "FAIL: step 3 (GND pins test), pin 17",
                                Concat({{"start 0x278 single v2"},
                                        OkSteps(1, 2),
                                        {"step 3 bad 17 0xE2 0xFE 0xFF [17]", "pass 1 bad", "end fail 0"}}),
                                2},
                      FaultCase{"quiet",
                                "vopx-dead=25",
                                Single(true),
                                {},
                                1,
                                "Step 8: VOPX pins test..... BAD P25",
                                "FAIL: step 8 (VOPX pins test), pin 25",
                                Concat({{"start 0x278 single v1"},
                                        OkSteps(1, 7),
                                        {"step 8 bad 25 0xE3 0x01 0x00 [25]", "pass 1 bad", "end fail 0"}}),
                                0},
                      FaultCase{"address_given",
                                "at=378",
                                At(1),
                                {},
                                0,
                                "",
                                kAllStepsOk,
                                Concat({{"start 0x378 single v1"}, OkSteps(1, kSteps), {"pass 1 ok", "end pass 1"}}),
                                1},
                      FaultCase{"address_from_setting_file",
                                "at=3BC",
                                Single(),
                                {{"QZCHECK.dat", "0\r\n"}},
                                0,
                                "",
                                kAllStepsOk,
                                Concat({{"start 0x3BC single v1"}, OkSteps(1, kSteps), {"pass 1 ok", "end pass 1"}}),
                                1},
                      FaultCase{"address_given_over_setting_file",
                                "at=278",
                                At(2),
                                {{"access.dat", "1\r\n"}},
                                0,
                                "",
                                kAllStepsOk,
                                Concat({{"start 0x278 single v1"}, OkSteps(1, kSteps), {"pass 1 ok", "end pass 1"}}),
                                1},
                      FaultCase{"passes_asked",
                                "",
                                Loop(2),
                                {},
                                0,
                                "Pass 2: OK",
                                "PASS: 2 passes OK in ",
                                Concat({{"start 0x278 loop v1"},
                                        OkSteps(1, kSteps),
                                        {"pass 1 ok"},
                                        OkSteps(1, kSteps),
                                        {"pass 2 ok", "end pass 2"}}),
                                2},
                      FaultCase{"loop_until_failure",
                                "osc-dead=19",
                                Loop(0),
                                {},
                                1,
                                "Pass 1: Step 9: OSC pins test...... BAD P19",
                                "FAIL: pass 1, step 9 (OSC pins test), pin 19",
                                Concat({{"start 0x278 loop v1"},
                                        OkSteps(1, 8),
                                        {"step 9 bad 19 0xE2 0xF9 0xFD [19]", "pass 1 bad", "end fail 0"}}),
                                2}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoAnswerCase {
  const char* name;
  const char* sim;
  Args options;
  const char* message;
  const char* start;  // the start record in short: the address, and the variant the reset read
};

void PrintTo(const NoAnswerCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.sim << "\" -> \"" << c.message << "\", \"" << c.start << "\"";
}

class BatchNoAnswer : public BatchTest, public ::testing::WithParamInterface<NoAnswerCase> {};

TEST_P(BatchNoAnswer, ExitsThreeNamingTheAddressAndTheBackend) {
  const NoAnswerCase& c = GetParam();
  Plug(c.sim);
  EXPECT_EQ(Run(c.options), 3);
  const std::string reason =
      std::string(c.message) + "; check the cable and the power, or choose the address with --address";
  EXPECT_EQ(fx.err.text, "qzcheck: " + reason + "\n");
  EXPECT_TRUE(fx.out.text.empty());
  EXPECT_EQ(Records(), (Lines{c.start, "end no-answer 0"})) << "no run, but its record";
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_NE(sink.lines[1].find(",\"reason\":" + JsonString(reason) + "}"), std::string::npos) << sink.lines[1];
  EXPECT_EQ(test::RegisterOps(fx.trace.lines, fx.link().PortBase).back(), "ctrl E4") << "the port is idled";
}

INSTANTIATE_TEST_SUITE_P(
    Probe, BatchNoAnswer,
    ::testing::Values(NoAnswerCase{"absent", "absent", Single(), "no programmer answers at 0x278 (backend sim)",
                                   "start 0x278 single v0"},
                      NoAnswerCase{"elsewhere", "at=378", Single(), "no programmer answers at 0x278 (backend sim)",
                                   "start 0x278 single v0"},
                      NoAnswerCase{"wrong_address_given", "", At(0), "no programmer answers at 0x3BC (backend sim)",
                                   "start 0x3BC single v0"},
                      NoAnswerCase{"wrong_identity", "id-wrong=3", Single(),
                                   "no programmer answers at 0x278 (backend sim)", "start 0x278 single v1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --probe: the probe alone, one line for what answered or one error line, a
// probe record and no run.
struct ProbeCase {
  const char* name;
  const char* sim;
  Args options;
  int status;
  const char* out;     // the line on stdout, "" for none
  const char* err;     // the start of the line on stderr, "" for none
  const char* record;  // the probe record from its "address" on, its reason left out
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.sim << "\" -> status " << c.status << ", \"" << c.out << "\", \"" << c.err << "\"";
}

class BatchProbe : public BatchTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(BatchProbe, SaysWhatAnswersInOneLineAndARecord) {
  const ProbeCase& c = GetParam();
  Plug(c.sim);
  Args line{"qzcheck"};
  line.insert(line.end(), c.options.begin(), c.options.end());
  ASSERT_TRUE(fx.Open(line)) << ::testing::PrintToString(fx.errors);
  EXPECT_EQ(RunBatchProbe(*fx.session, fx.out, fx.err), c.status);
  EXPECT_EQ(fx.out.text, *c.out == 0 ? "" : std::string(c.out) + "\n");
  if (*c.err == 0) {
    EXPECT_EQ(fx.err.text, "");
  } else {
    EXPECT_EQ(fx.err.text.rfind(std::string("qzcheck: ") + c.err, 0), 0u) << fx.err.text;
  }
  ASSERT_EQ(sink.lines.size(), 1u) << "a probe record, and no run";
  const std::string& r = sink.lines[0];
  EXPECT_TRUE(
      std::regex_search(r, std::regex(R"re(^\{"event":"probe","time":"[^"]+","run":"[0-9a-f]{16}","schema":2,)re")))
      << r;
  EXPECT_NE(r.find(c.record), std::string::npos) << r;
  EXPECT_EQ(r.find("\"reason\":") == std::string::npos, c.status == 0) << r;
  EXPECT_TRUE(fx.speaker.tones.empty()) << "no step ran";
  EXPECT_EQ(test::RegisterOps(fx.trace.lines, fx.link().PortBase).back(), "ctrl E4") << "the port is idled";
}

INSTANTIATE_TEST_SUITE_P(
    Probe, BatchProbe,
    ::testing::Values(
        ProbeCase{"answers",
                  "",
                  {"--probe"},
                  0,
                  "PROBE: QZ-9100 variant 1 answers at 0x278 (backend sim, sim)",
                  "",
                  R"("address":"0x278","variant":1,"result":"answer","device":"sim")"},
        ProbeCase{"other_variant_elsewhere",
                  "at=378,variant=8",
                  {"--probe", "--address=LPT2", "--label=SN-7"},
                  0,
                  "PROBE: QZ-9100 variant 2 answers at 0x378 (backend sim, sim)",
                  "",
                  R"("address":"0x378","variant":2,"result":"answer","device":"sim","host":"bench-3","label":"SN-7"})"},
        ProbeCase{"absent",
                  "absent",
                  {"--probe"},
                  3,
                  "",
                  "no programmer answers at 0x278 (backend sim)",
                  R"("result":"no-answer","device":"sim")"},
        ProbeCase{"wrong_identity",
                  "id-wrong=3",
                  {"--probe"},
                  3,
                  "",
                  "no programmer answers at 0x278",
                  R"("variant":1,"result":"no-answer")"}),
    [](const auto& info) { return std::string(info.param.name); });

// A machine too fast for the delay calibration: no wait could be trusted, so
// no step runs; no verdict, as a void run, but its record.
TEST_F(BatchTest, AMachineTooFastToCalibrateIsNoVerdictWithStatusFour) {
  Plug("");
  fx.clock.passesPerTick = 70000;
  EXPECT_EQ(Run(Single()), 4);
  EXPECT_EQ(fx.err.text, "qzcheck: the machine is too fast for the delay calibration\n");
  EXPECT_TRUE(fx.out.text.empty());
  EXPECT_EQ(Records(), (Lines{"start 0x278 single v1", "end too-fast 0"}));
  EXPECT_TRUE(box->AllSwitchesOff());
  EXPECT_EQ(test::RegisterOps(fx.trace.lines, fx.link().PortBase).back(), "ctrl E4") << "the port is idled";
}

// --probe on a machine too fast to calibrate: as the self-test, status 4,
// and the probe record says so.
TEST_F(BatchTest, AProbeOnAMachineTooFastToCalibrateIsStatusFour) {
  Plug("");
  fx.clock.passesPerTick = 70000;
  ASSERT_TRUE(fx.Open({"qzcheck", "--probe"})) << ::testing::PrintToString(fx.errors);
  EXPECT_EQ(RunBatchProbe(*fx.session, fx.out, fx.err), 4);
  EXPECT_EQ(fx.err.text, "qzcheck: the machine is too fast for the delay calibration\n");
  EXPECT_TRUE(fx.out.text.empty());
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_NE(sink.lines[0].find(R"("result":"too-fast")"), std::string::npos) << sink.lines[0];
}

// An empty bus whose backend knows why nothing can answer there.
class NoPortThere : public PortIo {
 public:
  void Out(uint16_t, uint8_t) override {}
  // Every read gives all ones, whatever was written before, so no probe can find its expected
  // answer.
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override {}
  // Gives a reason for 0x278 only, the address probed when neither an option nor a setting file
  // names one.
  std::string WhyNoAnswer(uint16_t base) override {
    return base == 0x278 ? "ppdev: no /dev/parportN at 0x278: the kernel lists no parallel port at this address" : "";
  }
};

TEST_F(BatchTest, TheBackendsReasonStandsInTheNoAnswerLine) {
  NoPortThere bus;
  UsePort(bus, "ppdev");
  EXPECT_EQ(Run(Single()), 3);
  EXPECT_EQ(fx.err.text,
            "qzcheck: no programmer answers at 0x278 (backend ppdev); ppdev: no /dev/parportN at 0x278: the kernel "
            "lists no parallel port at this address\n");
}

// A box whose port goes away once the run has written so many times (a
// ppdev node whose server ended): every access after it dropped.
class PortGoingAway : public PortIo {
 public:
  PortGoingAway(PortIo& inner, size_t writes) : inner_(inner), left_(writes) {}
  void Out(uint16_t port, uint8_t value) override {
    if (left_ == 0) return;
    --left_;
    inner_.Out(port, value);
  }
  uint8_t In(uint16_t port) override { return left_ == 0 ? 0xFF : inner_.In(port); }
  void IoPause() override {}
  std::string WhyLost(uint16_t) override { return left_ == 0 ? "ppdev: /dev/parport9: the port went away" : ""; }

 private:
  PortIo& inner_;
  size_t left_;
};

// A diagnose pass lost with its box (its port gone in a step after the one
// that failed) says nothing of the box: no diagnosis, status 3.
TEST_F(BatchTest, ALostDiagnosePassHasNoDiagnosis) {
  sim::SimulatedProgrammer simulated(*sim::ParseOptions("gnd-dead=20", nullptr), fx.clock);
  PortGoingAway port(simulated, 20000);
  UsePort(port, "sim");
  EXPECT_EQ(Run(Diagnose()), 3);
  EXPECT_NE(fx.out.text.find("LOST"), std::string::npos) << fx.out.text << fx.err.text;
  EXPECT_NE(fx.out.text.find("BAD P20"), std::string::npos) << "lost after the failing step it went on past";
  EXPECT_EQ(fx.out.text.find("Diagnosis:"), std::string::npos) << fx.out.text;
  fx.session.reset();  // before the port it drives
}

// A port that cannot be had at all: its reason alone, status 2, and the attempt's records.
class PortNotToBeHad : public NoPortThere {
 public:
  std::string WhyNoPort(uint16_t base) override { return WhyNoAnswer(base); }
};

TEST_F(BatchTest, APortThatCannotBeHadIsStatusTwoWithTheBackendsReason) {
  PortNotToBeHad bus;
  UsePort(bus, "ppdev");
  EXPECT_EQ(Run(Loop(3)), 2);
  const std::string why = "ppdev: no /dev/parportN at 0x278: the kernel lists no parallel port at this address";
  EXPECT_EQ(fx.err.text, "qzcheck: " + why + "\n");
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_NE(sink.lines[0].find(R"("mode":"loop","priority":"normal","slice_us":0,"host":"bench-3"})"),
            std::string::npos)
      << "no device reached: " << sink.lines[0];
  EXPECT_NE(sink.lines[1].find(R"("result":"no-answer","passes":0,"seconds":0,"reason":)" + JsonString(why) + "}"),
            std::string::npos)
      << sink.lines[1];
}

TEST_F(BatchTest, AReportThatCannotBeWrittenIsOneErrorLineAndStatusTwo) {
  Plug("");
  sink.failFrom = 3;
  EXPECT_EQ(Run(Single()), 2);
  EXPECT_EQ(fx.err.text, "qzcheck: report file 'memory': cannot write: No space left on device\n") << "once";
  EXPECT_GT(sink.attempts, 4) << "the run went on, trying every record";
  EXPECT_EQ(fx.out.Lines().back(), kAllStepsOk);
}

// A report that fails at a record, written at once or behind the run (as
// the program writes it): one error line, status 2, every record tried.
struct ReportFailureCase {
  std::string name;
  size_t failFrom;  // the first record that cannot be written
  // When set, a WriteBehind stands between the report and the sink, so a failure comes to light
  // later than the record that caused it.
  bool behind;
};

void PrintTo(const ReportFailureCase& c, std::ostream* os) {
  *os << c.name << ": from record " << c.failFrom << (c.behind ? ", written behind" : ", written at once");
}

class BatchReportFailure : public BatchTest, public ::testing::WithParamInterface<ReportFailureCase> {};

TEST_P(BatchReportFailure, IsOneErrorLineAndStatusTwo) {
  const ReportFailureCase& c = GetParam();
  Plug("");
  sink.failFrom = c.failFrom;
  std::optional<WriteBehind> behind;
  if (c.behind) {
    behind.emplace(sink);
    fx.host.reportLines = &*behind;
  }
  EXPECT_EQ(Run(Single()), 2);
  EXPECT_EQ(fx.err.text, "qzcheck: report file 'memory': cannot write: No space left on device\n") << "once";
  EXPECT_EQ(sink.attempts, 1 + kSteps + 1 + 1) << "every record was tried: start, steps, pass and end";
  EXPECT_EQ(fx.out.Lines().back(), kAllStepsOk);
  fx.session.reset();  // before the writer it reports to
}

// Record 0 is the start and record 12 the end. A failure at the end is the hardest to report,
// since no later record follows that could bring it up. The names contain spaces, which GoogleTest
// does not accept in test names, hence ParamName.
INSTANTIATE_TEST_SUITE_P(
    Records, BatchReportFailure,
    ::testing::Values(ReportFailureCase{"start at once", 0, false}, ReportFailureCase{"start behind", 0, true},
                      ReportFailureCase{"a step behind", 3, true}, ReportFailureCase{"end at once", 12, false},
                      ReportFailureCase{"end behind", 12, true}),
    [](const ::testing::TestParamInfo<ReportFailureCase>& info) { return test::ParamName(info.param.name); });

// Status 1 for a bad box outranks status 2 for a lost report, so a caller still learns that the
// box failed.
TEST_F(BatchTest, AFailureKeepsItsStatusWhenTheReportFails) {
  Plug("gnd-dead=20");
  sink.failFrom = 0;
  EXPECT_EQ(Run(Single()), 1);
}

// The "run" field of a record ("" when it has none).
std::string RunId(const std::string& record) {
  // Matches only the beginning of the record, since event, time and run come first in each kind;
  // the rest may differ.
  static const std::regex id(R"re(^\{"event":"[a-z]+","time":"[^"]+","run":"([0-9a-f]{16})",)re");
  std::smatch m;
  return std::regex_search(record, m, id) ? m[1].str() : "";
}

TEST_F(BatchTest, EveryRecordOfARunCarriesItsIdAndTwoRunsDiffer) {
  Plug("");
  ASSERT_EQ(Run(Single()), 0);
  const size_t first = sink.lines.size();
  ASSERT_EQ(Run(Loop(2)), 0);
  ASSERT_EQ(first, 1u + kSteps + 1 + 1);
  ASSERT_EQ(sink.lines.size(), first + 1 + 2 * (kSteps + 1) + 1);
  const std::string a = RunId(sink.lines.front());
  const std::string b = RunId(sink.lines[first]);
  ASSERT_EQ(a.size(), 16u) << sink.lines.front();
  EXPECT_NE(a, b) << "two runs, two ids";
  for (size_t i = 0; i < sink.lines.size(); ++i) EXPECT_EQ(RunId(sink.lines[i]), i < first ? a : b) << sink.lines[i];
}

// Output that cannot be written: the run goes on to its end (the box is
// reset as always), then one line names standard output and the reason.
struct LostOutputCase {
  const char* name;
  const char* sim;
  int failWith;  // standard output's errno
  bool reportFails;
  int status;
  // The whole of standard error, line by line and in order, so a message repeated for each lost
  // line would fail the case.
  Lines err;
};

void PrintTo(const LostOutputCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.sim << "\", stdout errno " << c.failWith << ", report fails " << c.reportFails
      << " -> status " << c.status;
}

class BatchLostOutput : public BatchTest, public ::testing::WithParamInterface<LostOutputCase> {};

TEST_P(BatchLostOutput, IsNamedAtTheEndWithAStatusThatIsNotZero) {
  const LostOutputCase& c = GetParam();
  Plug(c.sim);
  fx.out.failWith = c.failWith;
  if (c.reportFails) sink.failFrom = 0;
  EXPECT_EQ(Run(Single()), c.status);
  EXPECT_EQ(fx.err.Lines(), c.err);
  if (!c.reportFails) {
    ASSERT_FALSE(Records().empty());
    EXPECT_EQ(Records().back().substr(0, 3), "end") << "the run went on to its end";
  }
  EXPECT_TRUE(box->AllSwitchesOff());
  EXPECT_EQ(test::RegisterOps(fx.trace.lines, fx.link().PortBase).back(), "ctrl E4") << "the port is idled";
}

const std::string kFullLine =
    "qzcheck: cannot write to standard output: No space left on device; the lines from there on are lost";

// When both outputs are lost, the report's line comes first and the one for standard output last,
// with a single status 2 for the two.
INSTANTIATE_TEST_SUITE_P(
    Outputs, BatchLostOutput,
    ::testing::Values(LostOutputCase{"FullDiskAfterAPass", "", ENOSPC, false, 2, {kFullLine}},
                      LostOutputCase{"ReaderGoneAfterAPass",
                                     "",
                                     EPIPE,
                                     false,
                                     2,
                                     {"qzcheck: cannot write to standard output: Broken pipe; the lines from there on "
                                      "are lost"}},
                      LostOutputCase{"AFailureKeepsItsStatus", "gnd-dead=20", ENOSPC, false, 1, {kFullLine}},
                      LostOutputCase{
                          "WithTheReportLost",
                          "",
                          ENOSPC,
                          true,
                          2,
                          {"qzcheck: report file 'memory': cannot write: No space left on device", kFullLine}}),
    [](const auto& info) { return std::string(info.param.name); });

// --meta in the run's start record, and in the summary's CSV of that report.
TEST_F(BatchTest, TheMetaStandsInTheStartRecordAndInTheSummarysColumns) {
  Plug("");
  EXPECT_EQ(Run({"--self-test", "--meta=operator=Ann", "--meta=order=WO-17", "--label=SN-7"}), 0) << fx.err.text;
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_NE(sink.lines[0].find(R"(,"label":"SN-7","meta":{"operator":"Ann","order":"WO-17"}})"), std::string::npos)
      << sink.lines[0];
  std::string report;
  for (const std::string& l : sink.lines) report += l;
  const std::string csv = SummaryText(ReadReports({{"r.jsonl", report}}), SummaryFormat::Csv);
  EXPECT_TRUE(csv.substr(0, csv.find("\r\n")).ends_with(",meta.operator,meta.order")) << csv;
  EXPECT_NE(csv.find(",SN-7,bench-3,sim,sim,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",pass,"), std::string::npos) << csv;
  EXPECT_TRUE(csv.ends_with(",Ann,WO-17\r\n")) << csv;
}

// What ended the run, in the end record: the passes asked for (a single
// run's one), the time of --duration, a failing step; with --loop=N and
// --duration whichever bound comes first.
struct EndedByCase {
  const char* name;
  const char* sim;
  Args options;
  int status;
  const char* endedBy;
};

void PrintTo(const EndedByCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.sim << "\" -> status " << c.status << ", ended by " << c.endedBy;
}

class BatchEndedBy : public BatchTest, public ::testing::WithParamInterface<EndedByCase> {};

TEST_P(BatchEndedBy, TheEndRecordSaysWhichBoundEndedTheRun) {
  const EndedByCase& c = GetParam();
  Plug(c.sim);
  EXPECT_EQ(Run(c.options), c.status) << fx.err.text;
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_NE(sink.lines.back().find(std::string(R"(,"ended_by":")") + c.endedBy + "\"}"), std::string::npos)
      << sink.lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, BatchEndedBy,
    ::testing::Values(
        EndedByCase{"single", "", Single(), 0, "passes"},
        EndedByCase{"single_failing", "gnd-dead=20", Single(), 1, "failure"},
        EndedByCase{"passes", "", Loop(2), 0, "passes"},
        EndedByCase{"loop_failing", "gnd-dead=20", Loop(0), 1, "failure"},
        EndedByCase{"time", "", {"--self-test", "--duration=30s"}, 0, "duration"},
        EndedByCase{"passes_before_the_time", "", {"--self-test", "--loop=2", "--duration=8h"}, 0, "passes"},
        EndedByCase{"time_before_the_passes", "", {"--self-test", "--duration=20s", "--loop=1000"}, 0, "duration"},
        EndedByCase{
            "time_keeping_going", "gnd-dead=20", {"--self-test", "--duration=1m", "--keep-going"}, 1, "duration"}),
    [](const auto& info) { return std::string(info.param.name); });

// The clock's time at each event of the run.
class PassTimes : public SelfTestEvents {
 public:
  explicit PassTimes(Clock& clock) : clock_(clock) {}
  uint64_t start = 0, end = 0;
  std::vector<uint64_t> passStarts, passEnds;
  void RunStarted(SelfTestMode) override { start = clock_.NowPasses(); }
  void PassStarted(uint32_t) override { passStarts.push_back(clock_.NowPasses()); }
  void PassEnded(uint32_t, StepOutcome) override { passEnds.push_back(clock_.NowPasses()); }
  void RunEnded(const RunEnd&) override { end = clock_.NowPasses(); }

 private:
  Clock& clock_;
};

// --duration on the virtual clock: passes start while time is left, the
// pass under way when it runs out is finished, and none starts after.
TEST_F(BatchTest, ADurationStartsNoPassOnceTheTimeIsUpAndFinishesThePassUnderWay) {
  Plug("");
  ASSERT_TRUE(fx.Open({"qzcheck", "--self-test", "--duration=90s"})) << ::testing::PrintToString(fx.errors);
  PassTimes& times = fx.session->Observe(std::make_unique<PassTimes>(fx.clock));
  EXPECT_EQ(RunBatchSelfTest(*fx.session, fx.out, fx.err), 0) << fx.err.text;
  const auto limit = static_cast<uint64_t>(90.0 / kSecondsPerPass);
  ASSERT_GE(times.passStarts.size(), 2u);
  EXPECT_EQ(times.passEnds.size(), times.passStarts.size()) << "every pass started was finished";
  EXPECT_LT(times.passStarts.back() - times.start, limit) << "the last pass started with time left";
  EXPECT_GE(times.end - times.start, limit) << "the loop ended once the time was up";
  EXPECT_NE(sink.lines.back().find(R"("result":"pass","passes":)" + std::to_string(times.passEnds.size()) + ","),
            std::string::npos)
      << sink.lines.back();
}

// Runs an action once, at the first port write at which the condition
// holds: where a pending terminating signal is taken, or where a stop would
// have held the program.
class AtPortWrite : public Trace {
 public:
  // The inner trace is held by reference and must outlive this object. The condition is evaluated
  // at each port write until it first holds.
  AtPortWrite(test::RecordingTrace& inner, std::function<bool()> when, std::function<void()> action)
      : inner_(inner), when_(std::move(when)), action_(std::move(action)) {}
  // Where the trace stood when the action began.
  size_t mark = 0;
  bool fired = false;

  // Fired is set before the action runs because the action may write to the port itself, as the
  // reset after a signal does, and so enters here again while the condition still holds; without
  // the flag it would call itself without end. If the action throws, the write that triggered it
  // is not traced, so the trace from mark on holds the action's own operations only.
  void Out(uint16_t port, uint8_t value) override {
    if (!fired && when_()) {
      fired = true;
      mark = inner_.lines.size();
      action_();
    }
    inner_.Out(port, value);
  }
  // Reads, delays and tones are passed on unchanged and never trigger the action.
  void In(uint16_t port, uint8_t value) override { inner_.In(port, value); }
  void Delay(int units) override { inner_.Delay(units); }
  void DelayLong() override { inner_.DelayLong(); }
  void DelayShort() override { inner_.DelayShort(); }
  void Tone(uint16_t divisor) override { inner_.Tone(divisor); }

 private:
  test::RecordingTrace& inner_;
  std::function<bool()> when_;
  std::function<void()> action_;
};

struct SignalCase {
  const char* name;
  Args options;
  int sig;
  std::string last;  // the start of the last line of stdout
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name << ": signal " << c.sig << " -> last \"" << c.last << "\"";
}

class BatchSignal : public BatchTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(BatchSignal, EndsTheRunInItsLinesAndRecordsAfterTheReset) {
  const SignalCase& c = GetParam();
  Plug("");
  // In step 4 of the first pass: the start record and three steps are written.
  // The termination handler main installs: it ends the session started last.
  AtPortWrite signal(
      fx.trace, [this] { return sink.lines.size() == 4; }, [&c] { EndSessionOnSignal(c.sig); });
  fx.host.trace = &signal;
  try {
    Run(c.options);
    ADD_FAILURE() << "the run did not end";
  } catch (const test::ExitCalled& e) {
    EXPECT_EQ(e.status, 128 + c.sig);
  }
  EXPECT_FALSE(fx.program().engine.Running());
  EXPECT_EQ(fx.out.Lines().back().substr(0, c.last.size()), c.last) << fx.out.text;
  ASSERT_EQ(sink.lines.size(), 5u);
  EXPECT_EQ(Brief(sink.lines.back()), "end interrupted 0");
  // After the signal: a whole reset, then the port idled, nothing else.
  const Lines ops = test::RegisterOps(fx.trace.lines, 0x278, signal.mark);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), "W E5 00") << "the reset begins";
  EXPECT_EQ(ops[ops.size() - 2], "delay 50") << "and runs to its end";
  EXPECT_EQ(ops.back(), "ctrl E4");
  EXPECT_TRUE(box->AllSwitchesOff());
  fx.session.reset();  // before the trace its gate writes to
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignal,
                         ::testing::Values(SignalCase{"single_sigint", Single(), SIGINT, "STOPPED: 3 steps OK"},
                                           SignalCase{"single_sighup", Single(), SIGHUP, "STOPPED: 3 steps OK"},
                                           SignalCase{"diagnose_sigterm", Diagnose(), SIGTERM, "STOPPED: 3 steps OK"},
                                           SignalCase{"loop_sigterm", Loop(0), SIGTERM, "STOPPED: 0 passes OK in "}),
                         [](const auto& info) { return std::string(info.param.name); });

// A step during which the program was stopped and continued gives no
// verdict: VOID, no failure tones, exit status 4.
struct VoidCase {
  const char* name;
  Args options;
  std::string stepLine;
  std::string last;
};

void PrintTo(const VoidCase& c, std::ostream* os) {
  *os << c.name << ": \"" << c.stepLine << "\", last \"" << c.last << "\"";
}

class BatchVoid : public BatchTest, public ::testing::WithParamInterface<VoidCase> {};

TEST_P(BatchVoid, IsNoVerdictWithStatusFour) {
  const VoidCase& c = GetParam();
  Plug("");
  // In step 2 of the first pass, once step 1 is recorded.
  AtPortWrite resumed(
      fx.trace, [this] { return sink.lines.size() == 2; }, [] { NoteResumed(); });
  fx.host.trace = &resumed;
  EXPECT_EQ(Run(c.options), 4);
  ASSERT_TRUE(resumed.fired);
  const Lines out = fx.out.Lines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], c.stepLine);
  EXPECT_EQ(out.back(), c.last) << "no socket picture: no pin was found wrong";
  for (const std::string& line : out) EXPECT_NE(line.rfind("Diagnosis:", 0), 0u) << "a void pass has no diagnosis";
  EXPECT_EQ(Records(),
            (Lines{"start 0x278 " + std::string(c.options.back().rfind("--loop", 0) == 0 ? "loop" : "single") + " v1",
                   "step 1 ok", "step 2 void", "pass 1 void", "end void 0"}));
  EXPECT_TRUE(fx.speaker.tones.empty()) << "no failure tones";
  EXPECT_TRUE(box->AllSwitchesOff());
  fx.session.reset();  // before the trace its gate writes to
}

INSTANTIATE_TEST_SUITE_P(Stops, BatchVoid,
                         ::testing::Values(VoidCase{"single", Single(), "Step 2: 0.1u CAP pins test. VOID",
                                                    "VOID: step 2 (0.1u CAP pins test), timing disturbed"},
                                           VoidCase{"diagnose", Diagnose(), "Step 2: 0.1u CAP pins test. VOID",
                                                    "VOID: step 2 (0.1u CAP pins test), timing disturbed"},
                                           VoidCase{"loop", Loop(3), "Pass 1: Step 2: 0.1u CAP pins test. VOID",
                                                    "VOID: pass 1, step 2 (0.1u CAP pins test), timing disturbed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A port whose every access takes time (ppdev through FUSE, a virtual
// machine's port): the clock moves on by that much at each access.
class SlowPath : public PortIo {
 public:
  SlowPath(PortIo& inner, test::FakeClock& clock, uint64_t passes) : inner_(inner), clock_(clock), passes_(passes) {}
  void Out(uint16_t port, uint8_t value) override {
    clock_.passes += passes_;
    inner_.Out(port, value);
  }
  uint8_t In(uint16_t port) override {
    clock_.passes += passes_;
    return inner_.In(port);
  }
  void IoPause() override {}

 private:
  PortIo& inner_;
  test::FakeClock& clock_;
  uint64_t passes_;
};

struct SlowPathCase {
  const char* name;
  const char* sim;
  uint64_t passesPerAccess;
  int status;
  std::string last;
};

void PrintTo(const SlowPathCase& c, std::ostream* os) {
  *os << c.name << ": box \"" << c.sim << "\", " << c.passesPerAccess << " passes an access -> status " << c.status;
}

class BatchOnASlowPath : public BatchTest, public ::testing::WithParamInterface<SlowPathCase> {};

// The oscillator step's poll of a dead oscillator is some 80 000 accesses
// without a wait: on a path of 8 us an access, that is its work, not a
// stretch that ran late. A slow switch is still caught, and a path too slow
// for a check still voids its step.
TEST_P(BatchOnASlowPath, GivesTheVerdictOfAQuickOne) {
  const SlowPathCase& c = GetParam();
  std::string error;
  const std::optional<sim::Options> options = sim::ParseOptions(c.sim, &error);
  ASSERT_TRUE(options.has_value()) << error;
  sim::SimulatedProgrammer simulated(*options, fx.clock);
  SlowPath slow(simulated, fx.clock, c.passesPerAccess);
  UsePort(slow, "sim");
  EXPECT_EQ(Run(Single()), c.status) << fx.out.text;
  ASSERT_FALSE(fx.out.Lines().empty());
  EXPECT_EQ(fx.out.Lines().back().substr(0, c.last.size()), c.last) << fx.out.text;
  fx.session.reset();  // before the port it drives
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BatchOnASlowPath,
    ::testing::Values(SlowPathCase{"healthy_8us", "", 7, 0, kAllStepsOk},
                      SlowPathCase{"dead_oscillator_8us", "osc-dead=2", 7, 1, "FAIL: step 9 (OSC pins test), pin 2"},
                      SlowPathCase{"slow_vop_switch_8us", "vop-slow=1", 7, 1, "FAIL: step 7 (VOP pins test), pin 1"},
                      // At 40 us an access the reads after a VOP switch come later than it tolerates.
                      SlowPathCase{"healthy_40us", "", 36, 4, "VOID: step 7 (VOP pins test)"},
                      // 1 ms an access: a path that slow has every stretch run late.
                      SlowPathCase{"path_of_a_millisecond", "", 910, 4, "VOID: step 1 (TTL I/O test)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz
