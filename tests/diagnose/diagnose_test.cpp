// SPDX-License-Identifier: GPL-2.0-or-later
// The diagnosis of --diagnose: the fault dictionary's classes, pairs of
// faults, and a diagnose pass that drives the box as a healthy pass does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "diagnose/dictionary.h"
#include "diagnose/fault_model.h"
#include "link/link.h"
#include "link/port_link.h"
#include "platform/host/speaker.h"
#include "platform/ports/port_io.h"
#include "selftest/engine.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace qz {
namespace sim {
void PrintTo(const Fault& f, std::ostream* os) { *os << FaultOptionText(f); }
}  // namespace sim

namespace {

using sim::Fault;
using Kind = Fault::Kind;

// One dictionary for the whole file: it plays every fault once.
const FaultModel& Model() {
  static const FaultModel model;
  return model;
}
const FaultDictionary& Dictionary() {
  static const FaultDictionary dictionary(Model());
  return dictionary;
}

std::vector<std::string> Options(const Diagnosis& d) {
  std::vector<std::string> options;
  for (const DiagnosisCandidate& c : d.candidates) options.push_back(c.option);
  return options;
}

// The diagnosis of a box given as QZCHECK_PORT's sim options give it.
Diagnosis DiagnoseBox(const std::string& simOptions) {
  std::string error;
  const std::optional<sim::Options> options = sim::ParseOptions(simOptions, &error);
  EXPECT_TRUE(options.has_value()) << simOptions << ": " << error;
  if (!options) return {};
  return Dictionary().Diagnose(Model().Play(options->faults));
}

// Every fault of the dictionary, injected, is among the candidates; and every
// candidate listed, injected through its option form, gives the same list:
// the lists are the classes of faults the reads cannot tell apart. A fault
// that no read sees gives no fault.
TEST(FaultDictionary, EveryFaultIsNamedAndEveryCandidateReplaysItsList) {
  size_t unseen = 0;
  for (const FaultDictionary::Entry& e : Dictionary().Entries()) {
    const std::string option = sim::FaultOptionText(e.fault);
    const Diagnosis d = DiagnoseBox(option);
    if (e.signature.empty()) {
      EXPECT_EQ(d.kind, Diagnosis::Kind::NoFault) << option;
      ++unseen;
      continue;
    }
    ASSERT_EQ(d.kind, Diagnosis::Kind::Single) << option;
    const std::vector<std::string> list = Options(d);
    EXPECT_NE(std::find(list.begin(), list.end(), option), list.end()) << option << " is not among its candidates";
    for (const std::string& other : list) {
      if (other != option) {
        EXPECT_EQ(Options(DiagnoseBox(other)), list) << other << " (from " << option << ")";
      }
    }
  }
  // Most faults are seen: a dictionary of unseen faults would pass the rest.
  EXPECT_LT(unseen * 10, Dictionary().Entries().size());
}

TEST(FaultDictionary, AHealthyBoxHasNoFault) {
  const Diagnosis d = DiagnoseBox("");
  EXPECT_EQ(d.kind, Diagnosis::Kind::NoFault);
  EXPECT_EQ(DiagnosisLines(d), std::vector<std::string>{"Diagnosis: no fault"});
}

TEST(FaultDictionary, TheLinesGiveTheOptionThenTheWords) {
  const std::vector<std::string> lines = DiagnosisLines(DiagnoseBox("vcp-dead=12"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Diagnosis:");
  EXPECT_EQ(lines[1], "  vcp-dead=12: the VCP switch of pin 12 does nothing");
}

TEST(FaultDictionary, ThreeFaultsGiveTheNearestWithWhatTheyLeave) {
  const Diagnosis d = DiagnoseBox("stuck-low=17,gnd-dead=20,vhh-dead=9");
  ASSERT_EQ(d.kind, Diagnosis::Kind::Nearest);
  ASSERT_EQ(d.candidates.size(), 3u);
  for (const DiagnosisCandidate& c : d.candidates) {
    EXPECT_FALSE(c.explainsAll) << c.option;
    EXPECT_GT(c.unexplained + c.added, 0) << c.option;
  }
  EXPECT_NE(DiagnosisLines(d)[1].find("unexplained"), std::string::npos);
}

// Faults of different kinds on different pins, two at a time: the pair is named.
const Fault kPairFaults[] = {
    {Kind::StuckHigh, 33, 0}, {Kind::StuckLow, 17, 0}, {Kind::NoDriveHigh, 5, 0}, {Kind::Short, 3, 12},
    {Kind::CapDead, 30, 0},   {Kind::CapSlow, 32, 0},  {Kind::GndDead, 20, 0},    {Kind::ModGndDead, 31, 0},
    {Kind::GndAlso, 28, 29},  {Kind::VcpDead, 26, 0},  {Kind::VhhDead, 9, 0},     {Kind::VhhencDead, 34, 0},
    {Kind::VopDead, 36, 0},   {Kind::VopxDead, 7, 0},  {Kind::VopSlow, 14, 0},    {Kind::OscDead, 2, 0},
};

struct PairCase {
  Fault first;
  Fault second;
};

void PrintTo(const PairCase& c, std::ostream* os) {
  *os << sim::FaultOptionText(c.first) << "," << sim::FaultOptionText(c.second);
}

std::vector<PairCase> PairCases() {
  std::vector<PairCase> cases;
  for (size_t i = 0; i < std::size(kPairFaults); ++i) {
    for (size_t j = i + 1; j < std::size(kPairFaults); j += 3) {
      const Fault& a = kPairFaults[i];
      const Fault& b = kPairFaults[j];
      if (a.kind != b.kind && (sim::FaultPins(a) & sim::FaultPins(b)) == 0) cases.push_back({a, b});
    }
  }
  return cases;
}

class FaultPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(FaultPairs, ThePairIsNamed) {
  const PairCase& c = GetParam();
  const std::string both = sim::FaultOptionText(c.first) + "," + sim::FaultOptionText(c.second);
  const Diagnosis d = DiagnoseBox(both);
  const std::vector<std::string> named = Options(d);
  const std::string pair = sim::FaultOptionText(c.first) + " + " + sim::FaultOptionText(c.second);
  EXPECT_EQ(d.kind, Diagnosis::Kind::Pair) << both;
  EXPECT_NE(std::find(named.begin(), named.end(), pair), named.end()) << both;
  for (const DiagnosisCandidate& candidate : d.candidates) EXPECT_TRUE(candidate.explainsAll) << candidate.option;
}

std::string PairName(const ::testing::TestParamInfo<PairCase>& info) {
  std::string name = sim::FaultOptionText(info.param.first) + "_and_" + sim::FaultOptionText(info.param.second);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, FaultPairs, ::testing::ValuesIn(PairCases()), PairName);

// The register writes a pass sends to the box (select code, value), as the
// box latches them.
class WriteRecorder : public PortIo {
 public:
  explicit WriteRecorder(PortIo& inner) : inner_(inner) {}
  void Out(uint16_t port, uint8_t value) override {
    if (port == kBase) data_ = value;
    if (port == kBase + 2) {
      if (control_ == ctl::Select && value == ctl::Rest) select_ = data_;
      if (control_ == ctl::Write && value == ctl::Rest) writes.emplace_back(select_, data_);
      control_ = value;
    }
    inner_.Out(port, value);
  }
  uint8_t In(uint16_t port) override { return inner_.In(port); }
  void IoPause() override { inner_.IoPause(); }
  static constexpr uint16_t kBase = 0x278;
  std::vector<std::pair<uint8_t, uint8_t>> writes;

 private:
  PortIo& inner_;
  uint8_t data_ = 0;
  uint8_t control_ = 0;
  uint8_t select_ = 0;
};

struct PassWrites {
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  RunEnd end;
  size_t mismatches = 0;
};

// A single run on the simulated box with `options`, diagnose or plain.
PassWrites RunOn(const std::string& options, bool diagnose) {
  VirtualClock clock;
  SilentSpeaker speaker;
  sim::SimulatedProgrammer box(*sim::ParseOptions(options, nullptr), clock);
  WriteRecorder recorder(box);
  Link link(recorder, clock, speaker);
  link.armsCrashReset = false;
  link.PortBase = WriteRecorder::kBase;
  link.CalibrateDelays();
  link.WriteControl(ctl::Rest);
  link.ResetProgrammer();
  SelfTestEngine engine(link);
  SelfTestFrontEnd silent;
  MismatchLog log;
  SelfTestRun run;
  run.diagnose = diagnose ? &log : nullptr;
  run.frontEnd = &silent;
  PassWrites pass;
  pass.end = engine.Run(run);
  pass.writes = recorder.writes;
  pass.mismatches = log.mismatches.size();
  EXPECT_TRUE(box.SafetyViolations().empty()) << options;
  EXPECT_TRUE(box.AllSwitchesOff()) << options;
  return pass;
}

class DiagnosePass : public ::testing::TestWithParam<Fault> {};

// A diagnose pass on a faulty box writes exactly what a healthy pass writes,
// and the box ends reset; its first failing step is the plain run's.
TEST_P(DiagnosePass, DrivesTheBoxAsAHealthyPassDoes) {
  const std::string option = sim::FaultOptionText(GetParam());
  const PassWrites healthy = RunOn("", false);
  const PassWrites diagnosed = RunOn(option, true);
  const PassWrites plain = RunOn(option, false);
  EXPECT_EQ(diagnosed.writes, healthy.writes);
  EXPECT_GT(diagnosed.mismatches, 0u);
  EXPECT_EQ(diagnosed.end.outcome, RunOutcome::Fail);
  EXPECT_EQ(diagnosed.end.failed.step, plain.end.failed.step);
  EXPECT_EQ(diagnosed.end.failed.pin, plain.end.failed.pin);
  EXPECT_EQ(diagnosed.end.failed.evidence.reg, plain.end.failed.evidence.reg);
  EXPECT_EQ(diagnosed.end.failed.evidence.read, plain.end.failed.evidence.read);
}

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
  std::string name = sim::FaultOptionText(info.param);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, DiagnosePass, ::testing::ValuesIn(kPairFaults), FaultName);

}  // namespace
}  // namespace qz
