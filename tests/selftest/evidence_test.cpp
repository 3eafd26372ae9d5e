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
#include "tests/support/fault_runs.h"
#include "tests/support/param_names.h"
#include "tests/support/selftest_fixture.h"

namespace qz {
namespace {

using Pins = std::vector<int>;

using EvidenceCase = test::FaultRun;

// Parameterised by one row of the fault table. GoogleTest builds a new fixture object for each
// row, so whatever one simulated fault leaves behind in fx cannot reach the next row.
class EvidenceTable : public ::testing::TestWithParam<EvidenceCase> {
 protected:
  test::SelfTestFixture fx;
};

TEST_P(EvidenceTable, TheSuspectIsTheFaultyPinWhereTheReadsCanTell) {
  const EvidenceCase& c = GetParam();
  // Built before Run so that the row's faults are already in place at the first step. As a local
  // it is also destroyed before fx, which it was given.
  test::SimBox box(fx, c.options);
  SelfTestFrontEnd nothingShown;
  SelfTestRun run;
  run.quiet = true;
  run.frontEnd = &nothingShown;
  const RunEnd end = fx.engine.Run(run);
  // Step 0 marks a row whose run must pass even with its fault injected. Such a run must carry no
  // evidence, and the columns about pins and suspects are not looked at.
  if (c.step == 0) {
    EXPECT_EQ(end.outcome, RunOutcome::Pass);
    EXPECT_FALSE(end.failed.evidence.Known());
    return;
  }
  ASSERT_EQ(end.outcome, RunOutcome::Fail);
  EXPECT_EQ(end.failed.step, c.step);
  // The charged pin and the suspect can differ: with pin 33 stuck high, the TTL step fails at pin
  // 1, while the bit that differs is in register 0xE4 and belongs to pin 33.
  EXPECT_EQ(end.failed.pin, c.charged) << "the verdict stays the step's";
  ASSERT_TRUE(end.failed.evidence.Known());
  EXPECT_EQ(SuspectPins(end.failed.evidence), c.suspects) << EvidenceText(end.failed.evidence);
  // True for exactly one suspect that is the faulty pin. A list that merely contains the faulty
  // pin does not count, so such a row needs a reason in why.
  const bool named = c.suspects == Pins{c.faulty};
  EXPECT_EQ(named, *c.why == '\0') << "the table says why exactly where the suspect is not the faulty pin";
  const std::string text = EvidenceText(end.failed.evidence);
  // Expects the suspects in one joined list. Evidence worded in two clauses, as in
  // driven_own_low_and_other_high below, would not contain "pins 17 and 18".
  EXPECT_NE(text.find((c.suspects.size() == 1 ? "pin " : "pins ") + PinListWords(c.suspects)), std::string::npos)
      << text;
}

const auto& kEvidenceCases = test::kFaultRuns;

// Test names come from the options alone, and GoogleTest needs them unique, so two rows must not
// share the same options string.
INSTANTIATE_TEST_SUITE_P(Faults, EvidenceTable, ::testing::ValuesIn(kEvidenceCases),
                         [](const auto& info) { return test::ParamName(info.param.options); });

TEST(EvidenceTableCover, EveryFaultOfTheSimulatorAndEveryRegister) {
  for (const std::string& name : sim::FaultOptionNames()) {
    // The search covers the whole options string, so a fault listed second after a comma counts
    // too.
    const bool covered = std::any_of(std::begin(kEvidenceCases), std::end(kEvidenceCases), [&](const EvidenceCase& c) {
      return std::string(c.options).find(name + "=") != std::string::npos;
    });
    EXPECT_TRUE(covered) << name;
  }
  for (const char* kind : {"stuck-high", "stuck-low", "no-drive-high"}) {
    bool registers[5] = {};
    for (const EvidenceCase& c : kEvidenceCases) {
      // rfind from position 0 is a starts-with test, so the kind must be the row's first option.
      // Without the check on faulty, a row with pin 0 would count for 0xE0, because -1 / 8
      // truncates to 0.
      if (std::string(c.options).rfind(std::string(kind) + "=", 0) == 0 && c.faulty > 0) {
        // Eight pins to a register: pin 8 gives index 0, pin 17 index 2, pin 40 index 4. A pin
        // above 40 would write past the array.
        registers[(c.faulty - 1) / 8] = true;
      }
    }
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(registers[k]) << kind << " at a pin of register 0xE" << k;
  }
}

// --- The words -----------------------------------------------------------------

struct TextCase {
  // Becomes part of the test's name, so it must be unique and hold just letters, digits and
  // underscores.
  const char* name;
  StepEvidence evidence;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name << ": \"" << c.text << "\""; }

class EvidenceWords : public ::testing::TestWithParam<TextCase> {};

TEST_P(EvidenceWords, SayWhichPinsReadWrongAndTheRegister) {
  EXPECT_EQ(EvidenceText(GetParam().evidence), GetParam().text);
}

using C = StepEvidence::Check;

// Fills the evidence through Record instead of setting fields. The table passes a driver for
// Switched and Grounded, whose sentences quote it, and leaves it null for the other checks.
StepEvidence E(C check, uint16_t pin, uint8_t reg, uint8_t expected, uint8_t read, const char* driver = nullptr) {
  StepEvidence e;
  e.Record(check, pin, reg, expected, read, driver);
  return e;
}

// The pins follow from expected XOR read, bit 0 being the register's lowest pin. For
// grounded_others_low, 0xF7 ^ 0xE3 = 0x14, bits 2 and 4 of 0xE3, which starts at pin 25: pins 27
// and 29. The wording then depends on whether a differing pin is the tested one.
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
  // 0x01 ^ 0xFF = 0xFE, so bits 1 to 7 give pins 2 to 8 in ascending order. Pin 1 reads as
  // expected and is left out.
  EXPECT_EQ(SuspectPins(E(C::Driven, 1, 0xE0, 0x01, 0xFF)), (Pins{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(SuspectPins(E(C::Driven, 33, 0xE4, 0x01, 0x81)), (Pins{40}));
  EXPECT_EQ(SuspectPins(E(C::Grounded, 9, 0xE1, 0xFE, 0xFE)), Pins{}) << "nothing differs";
  // The pin-level registers end at 0xE4. Differing bits elsewhere must give no pins, not numbers
  // beyond the socket's 40.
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
