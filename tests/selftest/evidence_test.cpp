// SPDX-License-Identifier: GPL-2.0-or-later
// The evidence of a failing step. Against every fault of the simulated box,
// with pins from each of the five pin-level registers, the whole sequence
// runs as the self-test runs it: the suspect its reads name is the faulty
// pin wherever the reads can tell, and the table says where and why they
// cannot. Then the words of the evidence for each kind of check.
#include "selftest/evidence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "selftest/engine.h"
#include "sim/sim_options.h"
#include "tests/selftest/sim_box.h"
#include "tests/support/param_names.h"
#include "tests/support/selftest_fixture.h"

namespace qz {
namespace {

using Pins = std::vector<int>;

struct EvidenceCase {
  const char* options;
  int step;     // the failing step, 0 when the run passes
  int charged;  // the pin the step charges
  Pins suspects;
  int faulty;       // the pin the fault is at, 0 when it is at no pin
  const char* why;  // why the suspects are not {faulty}; "" when they are
};

void PrintTo(const EvidenceCase& c, std::ostream* os) {
  *os << "\"" << c.options << "\": step " << c.step << ", pin " << c.charged << ", suspects";
  for (const int p : c.suspects) *os << " " << p;
  if (*c.why != '\0') *os << " (" << c.why << ")";
}

class EvidenceTable : public ::testing::TestWithParam<EvidenceCase> {
 protected:
  test::SelfTestFixture fx;
};

TEST_P(EvidenceTable, TheSuspectIsTheFaultyPinWhereTheReadsCanTell) {
  const EvidenceCase& c = GetParam();
  test::SimBox box(fx, c.options);
  SelfTestFrontEnd nothingShown;
  SelfTestRun run;
  run.quiet = true;
  run.frontEnd = &nothingShown;
  const RunEnd end = fx.engine.Run(run);
  if (c.step == 0) {
    EXPECT_EQ(end.outcome, RunOutcome::Pass);
    EXPECT_FALSE(end.failed.evidence.Known());
    return;
  }
  ASSERT_EQ(end.outcome, RunOutcome::Fail);
  EXPECT_EQ(end.failed.step, c.step);
  EXPECT_EQ(end.failed.pin, c.charged) << "the verdict stays the step's";
  ASSERT_TRUE(end.failed.evidence.Known());
  EXPECT_EQ(SuspectPins(end.failed.evidence), c.suspects) << EvidenceText(end.failed.evidence);
  const bool named = c.suspects == Pins{c.faulty};
  EXPECT_EQ(named, *c.why == '\0') << "the table says why exactly where the suspect is not the faulty pin";
  const std::string text = EvidenceText(end.failed.evidence);
  EXPECT_NE(text.find((c.suspects.size() == 1 ? "pin " : "pins ") + PinListWords(c.suspects)), std::string::npos)
      << text;
}

// Cases first by fault kind, in the order of the option table.
const EvidenceCase kEvidenceCases[] = {
    // A pin stuck high shows while pin 1 is driven, in whichever register it sits.
    {"stuck-high=1", 1, 2, {1}, 1, ""},
    {"stuck-high=5", 1, 1, {5}, 5, ""},
    {"stuck-high=12", 1, 1, {12}, 12, ""},
    {"stuck-high=20", 1, 1, {20}, 20, ""},
    {"stuck-high=28", 1, 1, {28}, 28, ""},
    {"stuck-high=38", 1, 1, {38}, 38, ""},
    {"stuck-low=1", 1, 1, {1}, 1, ""},
    {"stuck-low=12", 1, 12, {12}, 12, ""},
    {"stuck-low=20", 1, 20, {20}, 20, ""},
    {"stuck-low=28", 1, 28, {28}, 28, ""},
    {"stuck-low=38", 1, 38, {38}, 38, ""},
    {"stuck-low=5,stuck-low=20", 1, 5, {5}, 5, ""},  // the first register that fails ends the step
    {"no-drive-high=7", 1, 7, {7}, 7, ""},
    {"no-drive-high=9", 1, 9, {9}, 9, ""},
    {"no-drive-high=17", 1, 17, {17}, 17, ""},
    {"no-drive-high=30", 1, 30, {30}, 30, ""},
    {"no-drive-high=40", 1, 40, {40}, 40, ""},
    // A short names both ends: the pin that followed (suspect) and the one driven (charged).
    {"short=3:12", 1, 12, {3}, 3, ""},
    {"short=20:27", 1, 27, {20}, 20, ""},
    {"short=6:5", 1, 5, {6}, 6, ""},
    {"short=12:3", 5, 3, {12}, 12, ""},  // unseen by the TTL step, seen once VHH lifts pin 3
    {"short=38:5", 4, 5, {38}, 38, ""},  // unseen by the TTL step, seen once VCP lifts pin 5
    {"cap-dead=30", 2, 30, {30}, 30, ""},
    {"cap-dead=32", 2, 32, {32}, 32, ""},
    {"cap-dead=34", 2, 34, {34}, 34, ""},
    {"cap-dead=40", 2, 40, {40}, 40, ""},
    {"cap-slow=30", 2, 30, {30}, 30, ""},
    {"cap-slow=40", 2, 40, {40}, 40, ""},
    {"gnd-dead=1", 3, 1, {1}, 1, ""},
    {"gnd-dead=8", 3, 8, {8}, 8, ""},
    {"gnd-dead=20", 3, 20, {20}, 20, ""},
    {"gnd-dead=25", 3, 25, {25}, 25, ""},
    {"gnd-dead=40", 3, 40, {40}, 40, ""},
    {"modgnd-dead=17", 3, 17, {17}, 17, ""},
    {"modgnd-dead=19", 3, 19, {19}, 19, ""},
    {"modgnd-dead=29", 3, 29, {29}, 29, ""},
    {"modgnd-dead=31", 3, 31, {31}, 31, ""},
    {"modgnd-dead=32", 3, 32, {32}, 32, ""},
    // The driver at fault is P's, which the step charges; the pin that read wrong is Q.
    {"gnd-also=28:29", 3, 28, {29}, 28, "pin 29 read low; the ground driver of pin 28, charged, pulled it"},
    {"gnd-also=1:38", 3, 1, {38}, 1, "pin 38 read low; the ground driver of pin 1, charged, pulled it"},
    {"gnd-also=17:9", 3, 17, {9}, 17, "pin 9 read low; the module ground driver of pin 17, charged, pulled it"},
    {"vcp-dead=1", 4, 1, {1}, 1, ""},
    {"vcp-dead=12", 4, 12, {12}, 12, ""},
    {"vcp-dead=21", 4, 21, {21}, 21, ""},
    {"vcp-dead=33", 4, 33, {33}, 33, ""},
    {"vcp-dead=39", 4, 39, {39}, 39, ""},
    {"vhh-dead=3", 5, 3, {3}, 3, ""},
    {"vhh-dead=12", 5, 12, {12}, 12, ""},
    {"vhh-dead=20", 5, 20, {20}, 20, ""},
    {"vhh-dead=27", 5, 27, {27}, 27, ""},
    {"vhh-dead=38", 5, 38, {38}, 38, ""},
    {"vhhenc-dead=28", 6, 28, {28}, 28, ""},
    {"vhhenc-dead=33", 6, 33, {33}, 33, ""},
    {"vop-dead=1", 7, 1, {1}, 1, ""},
    {"vop-dead=13", 7, 13, {13}, 13, ""},
    {"vop-dead=20", 7, 20, {20}, 20, ""},
    {"vop-dead=26", 7, 26, {26}, 26, ""},
    {"vop-dead=36", 7, 36, {36}, 36, ""},
    {"vopx-dead=7", 8, 7, {7}, 7, ""},
    {"vopx-dead=25", 8, 25, {25}, 25, ""},
    {"vop-slow=13", 7, 13, {13}, 13, ""},
    {"osc-dead=2", 9, 2, {2}, 2, ""},
    {"osc-dead=3", 9, 3, {3}, 3, ""},
    {"osc-dead=18", 9, 18, {18}, 18, ""},
    {"osc-dead=19", 9, 19, {19}, 19, ""},
    {"id-wrong=2", 0, 0, {}, 0, ""},  // the presence probe's fault: no step reads it
    {"flaky=20:100", 1, 1, {20}, 20, ""},
    {"flaky=12:100:7", 1, 1, {12}, 12, ""},
    {"flaky=33:100", 1, 1, {33}, 33, ""},
    {"after=1000000,gnd-dead=20", 0, 0, {}, 0, ""},  // not yet warm: nothing fails
    // Faults at no pin: the reads name pins, and the table says they are not to blame.
    {"variant=8", 3, 17, {17}, 0, "another board: the module ground of pin 17 is not where this board has it"},
    {"absent", 1, 1, {2, 3, 4, 5, 6, 7, 8}, 0, "no box answers: every read gives 0xFF"},
};

INSTANTIATE_TEST_SUITE_P(Faults, EvidenceTable, ::testing::ValuesIn(kEvidenceCases),
                         [](const auto& info) { return test::ParamName(info.param.options); });

TEST(EvidenceTableCover, EveryFaultOfTheSimulatorAndEveryRegister) {
  for (const std::string& name : sim::FaultOptionNames()) {
    const bool covered = std::any_of(std::begin(kEvidenceCases), std::end(kEvidenceCases), [&](const EvidenceCase& c) {
      return std::string(c.options).find(name + "=") != std::string::npos;
    });
    EXPECT_TRUE(covered) << name;
  }
  for (const char* kind : {"stuck-high", "stuck-low", "no-drive-high"}) {
    bool registers[5] = {};
    for (const EvidenceCase& c : kEvidenceCases) {
      if (std::string(c.options).rfind(std::string(kind) + "=", 0) == 0 && c.faulty > 0) {
        registers[(c.faulty - 1) / 8] = true;
      }
    }
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(registers[k]) << kind << " at a pin of register 0xE" << k;
  }
}

// --- The words -----------------------------------------------------------------

struct TextCase {
  const char* name;
  StepEvidence evidence;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name << ": \"" << c.text << "\""; }

class EvidenceWords : public ::testing::TestWithParam<TextCase> {};

TEST_P(EvidenceWords, SayWhichPinsReadWrongAndTheRegister) {
  EXPECT_EQ(EvidenceText(GetParam().evidence), GetParam().text);
}

using C = StepEvidence::Check;

StepEvidence E(C check, uint16_t pin, uint8_t reg, uint8_t expected, uint8_t read, const char* driver = nullptr) {
  StepEvidence e;
  e.Record(check, pin, reg, expected, read, driver);
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Checks, EvidenceWords,
    ::testing::Values(
        TextCase{"driven_other_high", E(C::Driven, 1, 0xE2, 0x00, 0x08),
                 "pin 20 read high while pin 1 was driven (register 0xE2: expected 0x00, read 0x08)"},
        TextCase{"driven_several_high", E(C::Driven, 1, 0xE2, 0x00, 0x19),
                 "pins 17, 20 and 21 read high while pin 1 was driven (register 0xE2: expected 0x00, read 0x19)"},
        TextCase{"driven_own_low", E(C::Driven, 17, 0xE2, 0x01, 0x00),
                 "pin 17 read low while driven high (register 0xE2: expected 0x01, read 0x00)"},
        TextCase{"driven_own_low_and_other_high", E(C::Driven, 17, 0xE2, 0x01, 0x02),
                 "pin 17 read low while driven high; pin 18 read high while pin 17 was driven (register 0xE2: "
                 "expected 0x01, read 0x02)"},
        TextCase{"switched_own_low", E(C::Switched, 21, 0xE2, 0x10, 0x00, "VCP switch"),
                 "pin 21 did not follow its VCP switch (read low) (register 0xE2: expected 0x10, read 0x00)"},
        TextCase{"switched_other_high", E(C::Switched, 1, 0xE4, 0x00, 0x80, "VHH switch"),
                 "pin 40 read high while the VHH switch of pin 1 was on (register 0xE4: expected 0x00, read 0x80)"},
        TextCase{"grounded_own_high", E(C::Grounded, 20, 0xE2, 0xF7, 0xFF, "ground driver"),
                 "pin 20 did not follow its ground driver (read high) (register 0xE2: expected 0xF7, read 0xFF)"},
        TextCase{"grounded_others_low", E(C::Grounded, 28, 0xE3, 0xF7, 0xE3, "ground driver"),
                 "pins 27 and 29 read low while pin 28 was grounded (register 0xE3: expected 0xF7, read 0xE3)"},
        TextCase{"cap_on_own_high", E(C::CapOn, 30, 0xE3, 0xDF, 0xFF),
                 "pin 30 did not follow its capacitor switch (read high) (register 0xE3: expected 0xDF, read 0xFF)"},
        TextCase{"cap_on_other_low", E(C::CapOn, 40, 0xE4, 0x7F, 0x6F),
                 "pin 37 read low while the capacitor was on pin 40 (register 0xE4: expected 0x7F, read 0x6F)"},
        TextCase{"cap_off_own_low", E(C::CapOff, 32, 0xE3, 0xFF, 0x7F),
                 "pin 32 stayed low after its capacitor was switched off (register 0xE3: expected 0xFF, read 0x7F)"},
        TextCase{"cap_off_other_low", E(C::CapOff, 40, 0xE4, 0xFF, 0xEF),
                 "pin 37 read low after the capacitor of pin 40 was switched off (register 0xE4: expected 0xFF, "
                 "read 0xEF)"},
        TextCase{"osc_never_low", E(C::OscRunning, 19, 0xE2, 0xF9, 0xFD),
                 "pin 19 never read low while the oscillators ran (register 0xE2: expected 0xF9, read 0xFD)"},
        TextCase{"osc_off_low", E(C::OscOff, 18, 0xE2, 0xFF, 0xF7),
                 "pin 20 read low after the oscillators were switched off (register 0xE2: expected 0xFF, read 0xF7)"},
        TextCase{"nothing_recorded", StepEvidence{}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuspectPins, AreTheBitsThatDifferAsSocketPins) {
  EXPECT_EQ(SuspectPins(E(C::Driven, 1, 0xE0, 0x01, 0xFF)), (Pins{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(SuspectPins(E(C::Driven, 33, 0xE4, 0x01, 0x81)), (Pins{40}));
  EXPECT_EQ(SuspectPins(E(C::Grounded, 9, 0xE1, 0xFE, 0xFE)), Pins{}) << "nothing differs";
  EXPECT_EQ(SuspectPins(E(C::Driven, 1, 0xE7, 0x00, 0xFF)), Pins{}) << "no pin-level register";
  EXPECT_EQ(SuspectPins(StepEvidence{}), Pins{});
}

TEST(PinListWords, JoinsWithAnd) {
  EXPECT_EQ(PinListWords({}), "");
  EXPECT_EQ(PinListWords({20}), "20");
  EXPECT_EQ(PinListWords({20, 21}), "20 and 21");
  EXPECT_EQ(PinListWords({3, 20, 21}), "3, 20 and 21");
}

}  // namespace
}  // namespace qz
