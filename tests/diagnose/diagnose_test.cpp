// SPDX-License-Identifier: GPL-2.0-or-later
// The diagnosis of --diagnose: the fault dictionary's classes, pairs of
// faults, and a diagnose pass that drives the box as a healthy pass does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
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
#include "selftest/extra_reads.h"
#include "selftest/sequence.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/support/fault_print.h"

namespace qz {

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

std::vector<Fault> FaultsOf(const std::string& simOptions) {
  std::string error;
  const std::optional<sim::Options> options = sim::ParseOptions(simOptions, &error);
  EXPECT_TRUE(options.has_value()) << simOptions << ": " << error;
  return options ? options->faults : std::vector<Fault>{};
}

// The diagnosis of a box given as QZCHECK_PORT's sim options give it, its
// pass followed by the extra reads the dictionary asks for.
Diagnosis DiagnoseBox(const std::string& simOptions) {
  return Dictionary().Diagnose(Model().PlayWith(FaultsOf(simOptions), &Dictionary()));
}

// The same from the steps' reads alone.
Diagnosis DiagnoseSteps(const std::string& simOptions) {
  return Dictionary().Diagnose(Model().Play(FaultsOf(simOptions)));
}

// Every fault of the dictionary, injected, is among the candidates; and every
// candidate listed, injected through its option form, gives the same list:
// the lists are the classes of faults the reads (the extra reads after the
// steps with them) cannot tell apart. A fault that no read sees gives no fault.
TEST(FaultDictionary, EveryFaultIsNamedAndEveryCandidateReplaysItsList) {
  size_t unseen = 0;
  for (const FaultDictionary::Entry& e : Dictionary().Entries()) {
    const std::string option = sim::FaultOptionText(e.fault);
    const Diagnosis d = DiagnoseBox(option);
    if (e.signature.empty() && d.kind == Diagnosis::Kind::NoFault) {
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

// Classes the steps' reads cannot split, and the extra reads after them do:
// the fault alone stays (or, where no read the steps can make tells them
// apart, the whole class).
struct NarrowCase {
  const char* fault;
  bool alone;  // the extra reads leave this fault alone
};

void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.fault; }

const NarrowCase kNarrowCases[] = {
    {"short=10:2", true},   {"short=10:4", true},        {"gnd-dead=10", true}, {"short=34:4", true},
    {"cap-dead=34", true},  {"osc-dead=18", true},       {"short=18:2", true},  {"modgnd-dead=17", true},
    {"vop-slow=14", true},  {"vop-dead=14", true},       {"short=9:2", true},   {"short=39:4", true},
    {"stuck-low=2", false}, {"no-drive-high=37", false},
};

class Narrowing : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(Narrowing, TheExtraReadsKeepOnlyTheFaultsThatGiveWhatTheBoxGave) {
  const std::string option = GetParam().fault;
  const std::vector<std::string> before = Options(DiagnoseSteps(option));
  const std::vector<std::string> after = Options(DiagnoseBox(option));
  // The steps alone cannot tell it apart: from others, or (unseen) from a healthy box.
  EXPECT_TRUE(before.size() > 1 || before.empty()) << option;
  EXPECT_NE(std::find(after.begin(), after.end(), option), after.end()) << option;
  if (GetParam().alone) {
    EXPECT_EQ(after, std::vector<std::string>{option});
    EXPECT_FALSE(Dictionary().ExtraReadsFor(Model().Play(FaultsOf(option))).empty()) << option;
  } else {
    EXPECT_EQ(after, before);
  }
  for (const std::string& other : before) {
    if (std::find(after.begin(), after.end(), other) == after.end()) {
      EXPECT_EQ(Options(DiagnoseBox(other)), std::vector<std::string>{other}) << other << " (from " << option << ")";
    }
  }
}

std::string NarrowName(const ::testing::TestParamInfo<NarrowCase>& info) {
  std::string name = info.param.fault;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Classes, Narrowing, ::testing::ValuesIn(kNarrowCases), NarrowName);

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

// The register writes of one step of a pass, or of the extra reads.
using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

struct PassWrites {
  Writes writes;
  ByStep<Writes> steps;   // the writes from each step's start to the next's
  size_t extraStart = 0;  // where the extra reads' writes start
  std::vector<ExtraRead> extraReads;
  RunEnd end;
  size_t mismatches = 0;
};

// Tells where each step's writes start.
class StepMarks : public SelfTestEvents {
 public:
  explicit StepMarks(const WriteRecorder& recorder) : recorder_(recorder) {}
  void StepStarted(uint32_t, int step) override { starts[static_cast<size_t>(step)] = recorder_.writes.size(); }
  ByStep<size_t> starts{};

 private:
  const WriteRecorder& recorder_;
};

// The dictionary's plan, telling where the extra reads' writes start.
class MarkedPlan : public ExtraReadPlan {
 public:
  explicit MarkedPlan(const WriteRecorder& recorder) : recorder_(recorder) {}
  std::vector<ExtraRead> ExtraReadsFor(const std::vector<Mismatch>& mismatches) const override {
    start = recorder_.writes.size();
    reads = Dictionary().ExtraReadsFor(mismatches);
    return reads;
  }
  mutable size_t start = 0;
  mutable std::vector<ExtraRead> reads;

 private:
  const WriteRecorder& recorder_;
};

// A single run on the simulated box with `options`, diagnose (with the
// extra reads the dictionary asks for) or plain.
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
  StepMarks marks(recorder);
  MarkedPlan plan(recorder);
  MismatchLog log;
  SelfTestRun run;
  run.diagnose = diagnose ? &log : nullptr;
  run.extraReads = diagnose ? &plan : nullptr;
  run.frontEnd = &silent;
  run.observers = {&marks};
  PassWrites pass;
  pass.end = engine.Run(run);
  const Writes& all = recorder.writes;
  for (int step = 1; step <= kSelfTestSteps; ++step) {
    const auto from = static_cast<std::ptrdiff_t>(marks.starts[static_cast<size_t>(step)]);
    const auto to =
        static_cast<std::ptrdiff_t>(step < kSelfTestSteps ? marks.starts[static_cast<size_t>(step) + 1] : all.size());
    if (from <= to) pass.steps[static_cast<size_t>(step)].assign(all.begin() + from, all.begin() + to);  // steps run
  }
  pass.extraStart = plan.start;
  pass.extraReads = plan.reads;
  pass.writes = all;
  pass.mismatches = log.mismatches.size();
  EXPECT_TRUE(box.SafetyViolations().empty()) << options;
  EXPECT_TRUE(box.AllSwitchesOff()) << options;
  return pass;
}

// Every write of `part` is one `of` makes (register and value).
bool WritesAmong(const Writes& part, const Writes& of) {
  return std::all_of(part.begin(), part.end(),
                     [&](const auto& w) { return std::find(of.begin(), of.end(), w) != of.end(); });
}

class DiagnosePass : public ::testing::TestWithParam<Fault> {};

// A diagnose pass on a faulty box writes exactly what a healthy pass writes,
// but for the extra reads after the steps, whose writes are each among those
// of the step whose operations they make; the box ends reset; its first
// failing step is the plain run's.
TEST_P(DiagnosePass, DrivesTheBoxAsAHealthyPassDoes) {
  const std::string option = sim::FaultOptionText(GetParam());
  const PassWrites healthy = RunOn("", false);
  const PassWrites diagnosed = RunOn(option, true);
  const PassWrites plain = RunOn(option, false);
  // The extra reads' writes come between the last step's and the closing resets.
  ASSERT_GE(diagnosed.writes.size(), healthy.writes.size());
  const auto extraFrom = diagnosed.writes.begin() + static_cast<std::ptrdiff_t>(diagnosed.extraStart);
  const auto extraTo = extraFrom + static_cast<std::ptrdiff_t>(diagnosed.writes.size() - healthy.writes.size());
  ASSERT_LE(extraTo, diagnosed.writes.end());
  const Writes extra(extraFrom, extraTo);
  EXPECT_EQ(extra.empty(), diagnosed.extraReads.empty()) << option;
  Writes allowed;
  for (const ExtraRead& read : diagnosed.extraReads) {
    const Writes& step = healthy.steps[static_cast<size_t>(ExtraReadStep(read.kind))];
    allowed.insert(allowed.end(), step.begin(), step.end());
  }
  EXPECT_TRUE(WritesAmong(extra, allowed)) << option;
  Writes withoutExtra = diagnosed.writes;
  withoutExtra.erase(withoutExtra.begin() + (extraFrom - diagnosed.writes.begin()),
                     withoutExtra.begin() + (extraTo - diagnosed.writes.begin()));
  EXPECT_EQ(withoutExtra, healthy.writes);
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

// The faults of the narrowing table that the steps see: their extra reads.
std::vector<Fault> NarrowedFaults() {
  std::vector<Fault> faults;
  for (const NarrowCase& c : kNarrowCases) {
    const std::vector<Fault> f = FaultsOf(c.fault);
    if (!Model().Play(f).empty()) faults.push_back(f.front());
  }
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Narrowed, DiagnosePass, ::testing::ValuesIn(NarrowedFaults()), FaultName);

}  // namespace
}  // namespace qz
