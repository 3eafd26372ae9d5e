// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/programmer.h"

#include <gtest/gtest.h>

#include "link/port_link.h"
#include "link/probe.h"
#include "link/registers.h"
#include "tests/sim/sim_fixture.h"

namespace qz::sim {
namespace {

using test::SimTest;

// The byte expected at a position of the identity sequence, cut to 8 bits. Position 0 gives 0x51,
// position 1 gives 167 + 0x51 = 0xF8, and position 4 gives 0x2ED ^ 0x1D = 0x2F0, so 0xF0.
uint8_t Identity(int pos) { return static_cast<uint8_t>((pos * 167 + 0x51) ^ ((pos >> 2) * 29)); }

// ---- The printer-port protocol ----

TEST(SimProtocol, LatchesSelectAndDataOnTheirPulsesAndShowsBothNibbles) {
  qz::test::FakeClock clock;
  // Driven by raw port accesses without the link: 0x278 carries data, 0x279 status and 0x27A
  // control. A pulse on control bit 2 takes the data lines as the register number, one on bit 1
  // takes them as the value.
  SimulatedProgrammer p(Options{}, clock);
  p.Out(0x278, 0x55);
  p.Out(0x27A, 0x04);
  p.Out(0x27A, 0x00);  // select 0x55
  p.Out(0x278, 0x3C);
  EXPECT_EQ(p.Register(0x55), 0x00) << "data lines alone write nothing";
  p.Out(0x27A, 0x02);
  EXPECT_EQ(p.Register(0x55), 0x00) << "the write happens at the end of the pulse";
  p.Out(0x27A, 0x00);
  EXPECT_EQ(p.Register(0x55), 0x3C);

  p.Out(0x27A, 0x01);
  // A register is read as two nibbles, each in the upper four status bits; the mask ignores the
  // rest. The stored 0x3C shows as 0xC0, then as 0x30.
  EXPECT_EQ(p.In(0x279) & 0xF0, 0xC0) << "low nibble under control 0x01";
  p.Out(0x27A, 0x09);
  EXPECT_EQ(p.In(0x279) & 0xF0, 0x30) << "high nibble under control 0x09";
  p.Out(0x27A, 0x00);

  // Idle and back to rest is no select pulse: register 0x55 stays selected.
  p.Out(0x278, 0x66);
  // 0xE4 has the select bit set too, but together with other bits. Had it counted as a select
  // pulse, the 0x11 written next would land in register 0x66.
  p.Out(0x27A, 0xE4);
  p.Out(0x27A, 0x00);
  p.Out(0x278, 0x11);
  p.Out(0x27A, 0x02);
  p.Out(0x27A, 0x00);
  EXPECT_EQ(p.Register(0x55), 0x11);
  EXPECT_EQ(p.Register(0x66), 0x00);
}

class SimLinkTest : public SimTest {};

TEST_F(SimLinkTest, RegistersReadBackThroughTheLink) {
  Use("");
  const uint8_t codes[] = {0x03, 0x0F, 0x55, 0xE5, 0xEF, 0xF6, 0xFF};
  for (uint8_t code : codes) {
    // Gives each register its own value, 0x03 getting 0x59 and 0x55 getting 0x0F, so a write or
    // read that reaches the wrong register shows.
    const auto value = static_cast<uint8_t>(code ^ 0x5A);
    fx.link.WriteRegister(code, value);
    // Checked in the box and through the link, so that a write error and a read error cannot
    // cancel out.
    EXPECT_EQ(box->Register(code), value) << int(code);
    EXPECT_EQ(fx.link.ReadRegister(code), value) << int(code);
  }
  EXPECT_EQ(fx.port.lastOut.size(), 0u) << "nothing went to the bare port";
}

TEST_F(SimLinkTest, RegisterZeroAnswersTheVariantCodeWhateverIsWritten) {
  struct Case {
    const char* options;
    uint8_t code;
    uint16_t boardVariant;
  };
  // Codes 1, 8 and 10 map to board variants 1, 2 and 3, and the two other codes tried map to 0.
  // The option is decimal: 129 answers 0x81.
  const Case cases[] = {
      {"", 1, 1}, {"variant=8", 8, 2}, {"variant=10", 10, 3}, {"variant=129", 0x81, 0}, {"variant=0", 0, 0}};
  for (const Case& c : cases) {
    Use(c.options);
    fx.link.WriteRegister(0x00, 0x5A);
    EXPECT_EQ(fx.link.ReadRegister(0x00), c.code) << c.options;
    fx.link.ResetProgrammer();
    EXPECT_EQ(fx.link.BoardVariant, c.boardVariant) << c.options;
  }
}

TEST_F(SimLinkTest, OnlyItsOwnAddressAnswers) {
  struct Case {
    const char* options;
    uint16_t port;
    bool answers;
  };
  // The port is the one the link talks to, the option where the box sits. An absent box answers
  // nowhere, even with an address given.
  const Case cases[] = {
      {"", 0x278, true},        {"", 0x378, false},      {"", 0x3BC, false},       {"at=378", 0x378, true},
      {"at=378", 0x278, false}, {"at=3BC", 0x3BC, true}, {"absent", 0x278, false}, {"absent,at=378", 0x378, false}};
  for (const Case& c : cases) {
    Use(c.options, c.port);
    fx.link.WriteRegister(0x03, 0x42);
    // A write that does not reach the box leaves the register at 0x00, and a read that nobody
    // answers gives 0xFF.
    EXPECT_EQ(box->Register(0x03), c.answers ? 0x42 : 0x00) << c.options << " at " << std::hex << c.port;
    EXPECT_EQ(fx.link.ReadRegister(0x00), c.answers ? 0x01 : 0xFF) << c.options << " at " << std::hex << c.port;
    EXPECT_EQ(fx.link.ProbeProgrammer(), c.answers) << c.options << " at " << std::hex << c.port;
  }
}

// ---- The identity sequence and the presence probe ----

class SimIdentityTest : public SimTest {
 protected:
  // Pulses bit 0 while bit 1 is clear, which sends the sequence back to position 0.
  void Restart() {
    fx.link.WriteRegister(reg::Control, 0x00);
    fx.link.WriteRegister(reg::Control, 0x01);
    fx.link.WriteRegister(reg::Control, 0x00);
  }
  void Advance(int n) {
    // Bit 1 goes up before the first pulse, because a pulse without it would restart the sequence.
    // Each rise and fall of bit 0 then moves one position on; the final 0x00 drops bit 1 without a
    // pulse and so keeps the position.
    fx.link.WriteRegister(reg::Control, 0x02);
    for (int i = 0; i < n; ++i) {
      fx.link.WriteRegister(reg::Control, 0x03);
      fx.link.WriteRegister(reg::Control, 0x02);
    }
    fx.link.WriteRegister(reg::Control, 0x00);
  }
  uint8_t Byte() { return fx.link.ReadRegister(reg::Identity); }
};

TEST_F(SimIdentityTest, PulsesRestartAndAdvanceTheSequence) {
  Use("");
  for (int pos : {0, 1, 2, 3, 4, 7, 100, 255}) {
    Restart();
    Advance(pos);
    EXPECT_EQ(Byte(), Identity(pos)) << "position " << pos;
  }
  Restart();
  Advance(5);
  EXPECT_EQ(Byte(), Identity(5));
  EXPECT_EQ(Byte(), Identity(5)) << "reading does not advance";
  Advance(2);
  EXPECT_EQ(Byte(), Identity(7)) << "clearing bit 1 kept the position";
  // From position 7, 249 more steps make 256, which wraps to 0.
  Advance(249);
  EXPECT_EQ(Byte(), Identity(0)) << "the position is 8 bits wide";
  // Moves off position 0 first, so that the restart has something to undo.
  Advance(9);
  Restart();
  EXPECT_EQ(Byte(), Identity(0)) << "a pulse with bit 1 clear restarts";
}

TEST_F(SimIdentityTest, AHealthyBoxPassesTheProbeTwiceOnEveryAddress) {
  for (const char* at : {"at=3BC", "at=378", "at=278"}) {
    Use(at);
    EXPECT_TRUE(fx.link.ProbeProgrammer()) << at;
    // The second run starts wherever the first left the sequence, so the probe must not depend on
    // the position it finds.
    EXPECT_TRUE(fx.link.ProbeProgrammer()) << at << ", second run";
  }
}

TEST_F(SimIdentityTest, AWrongIdentityFailsTheProbeAtItsPair) {
  for (int k = 1; k <= 5; ++k) {
    Use("id-wrong=" + std::to_string(k));
    // All five pairs are tried one by one, and only pair k may answer 0xFF for a mismatch. This
    // shows that the fault spoils one pair and leaves the later ones intact.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(fx.link.ProbePair(ProbeTable[i].count, ProbeTable[i].expected), i + 1 == k ? 0xFF : 0x00)
          << "id-wrong=" << k << ", pair " << i + 1;
    }
    // Drops the port accesses of the single pairs, so that only those of the full probe are
    // counted below.
    fx.trace.lines.clear();
    EXPECT_FALSE(fx.link.ProbeProgrammer()) << "id-wrong=" << k;
    // Each pair reads one byte, and a byte takes two port reads, one per nibble. A probe that
    // stops at pair 3 makes 6.
    EXPECT_EQ(fx.trace.Matching("in ").size(), 2u * k) << "the probe stops at pair " << k;
  }
}

// ---- The electrical model ----

class SimModelTest : public SimTest {};

TEST_F(SimModelTest, DriversWinInOrderGroundSupplyCapacitorLatch) {
  struct Write {
    uint8_t reg, value;
  };
  struct Case {
    const char* what;
    const char* options;
    std::vector<Write> writes;
    int pin;
    bool high;
  };
  // Each row sets drivers against each other on one pin, starting from power-up without a reset.
  // Clearing bit 4 of 0xF7 always grounds some pin by code, so the 0xF6 row first writes 0x40 to
  // 0xEF, which moves that ground to pin 1 and leaves pin 8 to show the point.
  const Case cases[] = {
      {"latch high", "", {}, 8, true},
      {"latch low", "", {{0xE0, 0x7F}}, 8, false},
      {"VCP over a low latch", "", {{0xE0, 0x00}, {0xEC, 0x01}}, 8, true},
      {"ground over VCP", "", {{0xEC, 0x01}, {0xF6, 0x81}}, 8, false},
      {"0xF6 ground bits need 0xF7 bit 4", "", {{0xF7, 0x00}, {0xEF, 0x40}, {0xF6, 0x81}}, 8, true},
      {"capacitor over a high latch", "", {{0xF6, 0x00}}, 40, false},
      {"VCP over the capacitor", "", {{0xED, 0x01}, {0xF6, 0x00}}, 40, true},
      {"VCP of 19-21 needs 0xF7 bit 4", "", {{0xE2, 0x00}, {0xF7, 0x02}}, 20, false},
      {"VHH needs its level", "", {{0xE1, 0x00}, {0xF1, 0x01}}, 9, false},
      {"VHH with its level", "", {{0xE1, 0x00}, {0xE6, 0x55}, {0xF1, 0x01}}, 9, true},
      {"VOPX needs its level", "", {{0xE0, 0x00}, {0xEF, 0x02}}, 7, false},
      {"VOPX with its level", "", {{0xE0, 0x00}, {0xE5, 0x32}, {0xEF, 0x02}}, 7, true},
      {"module ground on the usual board", "", {{0x01, 0x01}}, 17, false},
      {"module ground elsewhere", "variant=8", {{0x01, 0x01}}, 17, true},
      {"module VCP on the usual board", "", {{0xE1, 0x00}, {0x02, 0x01}}, 12, true},
      {"module VCP elsewhere", "variant=10", {{0xE1, 0x00}, {0x02, 0x01}}, 12, false},
      {"module VHH on the usual board", "", {{0xE0, 0x00}, {0xE6, 0x55}, {0x02, 0x08}}, 8, true},
  };
  for (const Case& c : cases) {
    Use(c.options);
    for (const Write& w : c.writes) fx.link.WriteRegister(w.reg, w.value);
    EXPECT_EQ(PinHigh(c.pin), c.high) << c.what;
  }
}

TEST_F(SimModelTest, TheGroundCodeNamesOnePinWhile0xF7Bit4IsClear) {
  Use("");
  // Indexed by the ground code, 0 to 7.
  const int pins[8] = {20, 11, 1, 21, 28, 29, 30, 40};
  for (int code = 0; code < 8; ++code) {
    // Spreads the three code bits over 0xEF: bit 2 to bit 7, bit 1 to bit 6, bit 0 stays. Code 5
    // becomes 0x81 and grounds pin 29.
    const auto ef = static_cast<uint8_t>(((code & 4) << 5) | ((code & 2) << 5) | (code & 1));
    // With bit 4 set the code is ignored, so 0xEF can change without grounding a pin.
    fx.link.WriteRegister(0xF7, 0x10);
    fx.link.WriteRegister(0xEF, ef);
    EXPECT_EQ(box->PinLevels(), kAllPins) << "code " << code << " with bit 4 set";
    fx.link.WriteRegister(0xF7, 0x00);
    EXPECT_EQ(box->PinLevels(), kAllPins & ~PinBit(pins[code])) << "code " << code;
  }
}

TEST_F(SimModelTest, ACapacitorPinRecoversWithinTwentyUnitsOfLettingGo) {
  Use("");
  fx.link.WriteRegister(0xF7, 0x80);  // pin 32
  fx.link.WriteRegister(0xF6, 0x00);
  EXPECT_FALSE(PinHigh(32));
  fx.link.WriteRegister(0xF6, 0x80);
  EXPECT_FALSE(PinHigh(32)) << "still charging at once";
  Elapse(19);
  EXPECT_FALSE(PinHigh(32));
  // Brings the wait to 20.5 units, so the two checks enclose a recovery time between 19 and 20.5.
  Elapse(1.5);
  EXPECT_TRUE(PinHigh(32));

  // Moving the selection while on lets go of the old pin.
  fx.link.WriteRegister(0xF7, 0x00);
  fx.link.WriteRegister(0xF6, 0x00);
  // Only the selection changes, from pin 40 to pin 30, with the capacitor still on. Pin 30 goes
  // low at once, while pin 40 begins to recover and reads low until then.
  fx.link.WriteRegister(0xF7, 0x40);
  EXPECT_FALSE(PinHigh(30));
  EXPECT_FALSE(PinHigh(40));
  Elapse(21);
  EXPECT_FALSE(PinHigh(30));
  EXPECT_TRUE(PinHigh(40));
}

TEST_F(SimModelTest, OscillatorPinsAlternateOnSuccessiveReadsOfTheirRegister) {
  Use("");
  fx.link.WriteRegister(0xEF, 0x10);
  EXPECT_EQ(fx.link.ReadRegister(0xE0), 0xFF) << "both oscillator bits are needed";
  fx.link.WriteRegister(0xEF, 0x18);
  // The read made before both bits were on does not count: the first read with the oscillator
  // running is high, the second shows pins 2 and 3 low, 0xFF without 0x06.
  EXPECT_EQ(fx.link.ReadRegister(0xE0), 0xFF);
  EXPECT_EQ(fx.link.ReadRegister(0xE0), 0xF9);
  EXPECT_EQ(box->PinLevels() & 0x06, 0x06u) << "looking is no read";
  EXPECT_EQ(fx.link.ReadRegister(0xE2), 0xFF) << "each register counts its own reads";
  EXPECT_EQ(fx.link.ReadRegister(0xE0), 0xFF);
  EXPECT_EQ(fx.link.ReadRegister(0xE2), 0xF9);
  fx.link.WriteRegister(0xEF, 0x00);
  // The last read of 0xE0 was a high one, so an oscillator still running would show 0xF9 here.
  EXPECT_EQ(fx.link.ReadRegister(0xE0), 0xFF);
  EXPECT_EQ(fx.link.ReadRegister(0xE0), 0xFF);
  EXPECT_EQ(fx.link.ReadRegister(0xE2), 0xFF);
}

// ---- The safety monitor ----

class SimSafetyTest : public SimTest {};

TEST_F(SimSafetyTest, AHealthyResetLeavesEverySwitchOffOnEveryBoard) {
  for (const char* options : {"", "variant=8", "variant=10", "variant=0"}) {
    Use(options);
    // Checked before the reset as well, since the reset alone could hide a switch that is on at
    // power-up.
    EXPECT_TRUE(box->AllSwitchesOff()) << options << ": powers up safe";
    fx.link.ResetProgrammer();
    EXPECT_TRUE(box->AllSwitchesOff()) << options;
    EXPECT_TRUE(box->SafetyViolations().empty()) << options;
  }
}

TEST_F(SimSafetyTest, EachKindOfDriverCountsAsSwitchedOn) {
  struct Case {
    const char* what;
    const char* options;
    uint8_t reg, value;
    bool off;
  };
  // Only what can drive a pin by switch counts. A supply level with no switch on and a low latch
  // do not, nor does a module ground on a board without that driver.
  const Case cases[] = {
      {"capacitor", "", 0xF6, 0x00, false},     {"oscillator", "", 0xEF, 0x18, false},
      {"ground code", "", 0xF7, 0x00, false},   {"0xF6 ground", "", 0xF6, 0x81, false},
      {"VHH", "", 0xF1, 0x01, false},           {"VOPX", "", 0xEF, 0x04, false},
      {"module ground", "", 0x01, 0x10, false}, {"module ground elsewhere", "variant=8", 0x01, 0x10, true},
      {"a level alone", "", 0xE6, 0x55, true},  {"a pin latch", "", 0xE0, 0x00, true},
  };
  for (const Case& c : cases) {
    Use(c.options);
    fx.link.WriteRegister(c.reg, c.value);
    EXPECT_EQ(box->AllSwitchesOff(), c.off) << c.what;
  }
}

TEST_F(SimSafetyTest, ASupplyMeetingAGroundOrAnotherSupplyIsNotedOncePerIncident) {
  Use("");
  fx.link.WriteRegister(0xEC, 0x01);  // VCP on pin 8
  EXPECT_TRUE(box->SafetyViolations().empty());
  fx.link.WriteRegister(0xF6, 0x81);  // ground pin 8
  ASSERT_EQ(box->SafetyViolations().size(), 1u);
  EXPECT_EQ(box->SafetyViolations()[0], "pin 8: VCP and ground on together after write 0xF6 := 0x81");
  // A write to an unrelated register while both drivers stay on must not add a second entry.
  fx.link.WriteRegister(0x55, 0x00);
  EXPECT_EQ(box->SafetyViolations().size(), 1u) << "the same incident goes on";
  // Taking the ground away ends the overlap, so the next write starts a new one.
  fx.link.WriteRegister(0xF6, 0x80);
  fx.link.WriteRegister(0xF6, 0x81);
  EXPECT_EQ(box->SafetyViolations().size(), 2u) << "a new incident";

  // The reset ends the overlap but does not empty the list; the counts and indexes below go on
  // from the earlier entries.
  fx.link.ResetProgrammer();
  fx.link.WriteRegister(0xEE, 0x20);  // VCP on pin 1
  fx.link.WriteRegister(0xE8, 0x01);  // VOP on pin 1, level or not
  ASSERT_EQ(box->SafetyViolations().size(), 3u);
  EXPECT_EQ(box->SafetyViolations()[2], "pin 1: VCP and VOP on together after write 0xE8 := 0x01");

  fx.link.ResetProgrammer();
  fx.link.WriteRegister(0xF2, 0x01);  // VHH on pin 17
  fx.link.WriteRegister(0x01, 0x01);  // module ground of pin 17
  ASSERT_EQ(box->SafetyViolations().size(), 4u);
  EXPECT_EQ(box->SafetyViolations()[3], "pin 17: VHH and module ground on together after write 0x01 := 0x01");
}

TEST_F(SimSafetyTest, AGroundBridgeCountsForTheBridgedPin) {
  Use("gnd-also=20:12");
  fx.link.WriteRegister(0x02, 0x01);  // VCP on pin 12
  // The VCP is already on, so this ground write completes the clash and is the one named in the
  // message. Pin 20 itself has no supply, so only pin 12 is noted.
  fx.link.WriteRegister(0xF7, 0x00);  // ground code 0: pin 20, bridged to 12
  ASSERT_EQ(box->SafetyViolations().size(), 1u);
  EXPECT_EQ(box->SafetyViolations()[0], "pin 12: VCP and bridged ground on together after write 0xF7 := 0x00");
}

TEST_F(SimSafetyTest, ModuleRegistersOfOtherBoardsMeetNothing) {
  Use("variant=8");
  // VHH on pin 17 together with its module ground is a violation on the usual board; here register
  // 0x01 drives nothing, even with all bits set.
  fx.link.WriteRegister(0xF2, 0x01);
  fx.link.WriteRegister(0x01, 0xFF);
  EXPECT_TRUE(box->SafetyViolations().empty());
}

}  // namespace
}  // namespace qz::sim
