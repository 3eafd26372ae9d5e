// SPDX-License-Identifier: GPL-2.0-or-later
// Register traffic of the step operations against a bare register file.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "link/port_link.h"
#include "link/registers.h"
#include "selftest/pin_walk.h"
#include "selftest/selftest.h"
#include "tests/selftest/register_box.h"
#include "tests/selftest/table_steps.h"
#include "tests/support/link_fixture.h"
#include "tests/support/register_ops.h"

namespace qz {
namespace {

using Ops = std::vector<std::string>;
using test::LinkFixture;
using test::RegisterBox;
using test::RunStep;

// The link and the box must agree on this base. The box takes data at 0x278 and control at 0x27A
// and gives its answer at 0x279; it ignores writes elsewhere and answers other reads with 0xFF.
constexpr uint16_t kBase = 0x278;

class StepTest : public ::testing::Test {
 protected:
  LinkFixture fx;
  RegisterBox box{kBase};

  // Runs before each test on a new fixture and a new box, so latched registers and answers do not
  // carry over from one test to the next.
  void SetUp() override {
    fx.link.PortBase = kBase;
    fx.UsePort(box);
  }
  Ops AllOps() const { return test::RegisterOps(fx.trace.lines, kBase); }
  // The traffic before the first ResetProgrammer (which opens with E5, E6 := 0).
  Ops BeforeReset() const {
    // The two writes have to be matched as a pair, since a step may write one of these registers
    // in its own set-up, as VOP does with "W E5 32". Without a reset the whole traffic is
    // returned.
    Ops ops = AllOps();
    for (size_t i = 0; i + 1 < ops.size(); ++i) {
      if (ops[i] == "W E5 00" && ops[i + 1] == "W E6 00") {
        ops.resize(i);
        break;
      }
    }
    return ops;
  }
  // ResetProgrammer is the only reader of register 0x00.
  long Resets() const {
    const Ops ops = AllOps();
    return std::count_if(ops.begin(), ops.end(), [](const std::string& s) { return s.rfind("R 00 ", 0) == 0; });
  }
  // rfind with position 0 looks at the start of the string alone, so it works as a starts-with
  // test.
  static long CountPrefix(const Ops& ops, const std::string& prefix) {
    return std::count_if(ops.begin(), ops.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  }
  // The length is capped, so a trace that is too short fails the comparison instead of running
  // past its end.
  static Ops Head(const Ops& ops, size_t n) { return Ops(ops.begin(), ops.begin() + std::min(n, ops.size())); }
  // Empties the trace alone. The registers, the answer function and the board variant stay, so a
  // loop over cases has to set those itself.
  void Clear() { fx.trace.lines.clear(); }
};

// --- TTL --------------------------------------------------------------------

TEST_F(StepTest, TtlWalksAOneOverTheLatchesAndClearsEachPinsRegisterAsItIsRead) {
  // The default answer echoes the latches: a healthy TTL read-back.
  EXPECT_EQ(RunStep(TestTtlPins, fx.link), 0);
  const Ops ops = BeforeReset();
  EXPECT_EQ(Head(ops, 19), (Ops{"W E7 7D", "delay 50", "W E0 00", "W E1 00", "W E2 00", "W E3 00", "W E4 00", "delay 5",
                                "W E0 01", "R E0 = 01", "W E0 00", "R E1 = 00", "R E2 = 00", "R E3 = 00", "R E4 = 00",
                                "W E0 02", "R E0 = 02", "W E0 00", "R E1 = 00"}));
  // Pin 40 is the last of the walk, and its bit is in the last register read, so its clearing
  // write comes after all five reads.
  const Ops pin40(ops.end() - 7, ops.end());
  EXPECT_EQ(pin40, (Ops{"W E4 80", "R E0 = 00", "R E1 = 00", "R E2 = 00", "R E3 = 00", "R E4 = 80", "W E4 00"}));
  // One write to 0xE7, five to clear the latches and two for each of forty pins make 1 + 5 + 80 =
  // 86. The reads are 40 times 5.
  EXPECT_EQ(CountPrefix(ops, "W "), 86);
  EXPECT_EQ(CountPrefix(ops, "R "), 200);
  EXPECT_EQ(CountPrefix(ops, "delay"), 2);
  EXPECT_EQ(Resets(), 1);
}

TEST_F(StepTest, TtlFaultBeforeThePinsOwnRegisterLeavesThePinDriven) {
  // Register 0xE1 shows a bit while pin 40 is driven.
  box.answer = [&](uint8_t code) -> uint8_t {
    // The registers are read from 0xE0 up, so the stray bit in 0xE1 is met before the read of 0xE4
    // that would be followed by clearing pin 40.
    if (code == 0xE1 && box.regs[0xE4] == 0x80) return 0x01;
    return box.regs[code];
  };
  EXPECT_EQ(RunStep(TestTtlPins, fx.link), 40);
  EXPECT_EQ(box.regs[0xE4], 0x80);
  EXPECT_EQ(Resets(), 0) << "a failing TTL step returns without a reset";
}

TEST_F(StepTest, TtlFaultAfterThePinsOwnRegisterLeavesAllPinsLow) {
  // Register 0xE3 shows a bit in the turn of pin 20 (register 0xE2, bit 3).
  bool pin20Read = false;
  // The flag is needed because the step clears 0xE2 right after reading it. By the time 0xE3 is
  // read, the latch no longer tells whose turn it is.
  box.answer = [&](uint8_t code) -> uint8_t {
    if (code == 0xE2 && box.regs[0xE2] == 0x08) pin20Read = true;
    if (code == 0xE3 && pin20Read) return 0x40;
    return box.regs[code];
  };
  EXPECT_EQ(RunStep(TestTtlPins, fx.link), 20);
  for (uint8_t r = 0xE0; r <= 0xE4; ++r) EXPECT_EQ(box.regs[r], 0x00) << std::hex << int{r};
}

// --- Capacitor --------------------------------------------------------------

TEST_F(StepTest, CapSwitchesOffBeforeJudgingAndResetsBeforeReturningAFailure) {
  box.answer = [](uint8_t) -> uint8_t { return 0xFF; };  // no capacitor pulls anything low
  EXPECT_EQ(RunStep(TestCapPins, fx.link), 40);
  // The write of 0x80 to 0xF6 comes after the read and before the reset, so the capacitor is off
  // even when the reading is bad. Pin 40 is bit 7 of 0xE4, the first row tried, which is why it is
  // the pin reported.
  EXPECT_EQ(BeforeReset(), (Ops{"W E7 7D", "delay 200", "W F7 00", "W F6 00", "R E4 = FF", "W F6 80"}));
  EXPECT_EQ(Resets(), 1);
}

TEST_F(StepTest, CapReadsEachRowTwiceWithTheWaitsBetween) {
  // The selected pin reads low exactly while the capacitor is on.
  box.answer = [&](uint8_t code) -> uint8_t {
    if (box.regs[0xF6] != 0x00) return 0xFF;
    const uint8_t sel = box.regs[0xF7];
    // The four rows stand for pins 40, 30, 32 and 34. For example, 0xDF in 0xE3 has bit 5 clear,
    // which is pin 3 * 8 + 5 + 1 = 30.
    if (sel == 0x00 && code == 0xE4) return 0x7F;
    if (sel == 0x40 && code == 0xE3) return 0xDF;
    if (sel == 0x80 && code == 0xE3) return 0x7F;
    if (sel == 0xC0 && code == 0xE4) return 0xFD;
    return 0xFF;
  };
  EXPECT_EQ(RunStep(TestCapPins, fx.link), 0);
  const Ops ops = BeforeReset();
  EXPECT_EQ(Head(ops, 9), (Ops{"W E7 7D", "delay 200", "W F7 00", "W F6 00", "R E4 = 7F", "W F6 80", "delay 200",
                               "R E4 = FF", "W F7 40"}));
  // One wait belongs to the set-up and one to each of the four rows, between the read with the
  // capacitor on and the read with it off.
  EXPECT_EQ(CountPrefix(ops, "delay 200"), 5);
  EXPECT_EQ(CountPrefix(ops, "R "), 8);
  EXPECT_EQ(Resets(), 1);
}

// --- Ground -----------------------------------------------------------------

struct SelectionCase {
  // The writes that come after the three clearing writes common to all pins. Pin 20 has the value
  // 0x00, equal to the cleared state, and it is written all the same.
  uint16_t pin;
  Ops further;
};

TEST_F(StepTest, SelectGroundPinClearsThenWritesThePinsSelection) {
  const SelectionCase cases[] = {
      {1, {"W EF 40"}}, {8, {"W F6 81", "W F7 10"}}, {20, {"W EF 00"}}, {27, {"W F6 A0", "W F7 10"}}, {40, {"W EF C1"}},
  };
  for (const SelectionCase& c : cases) {
    Clear();
    SelectGroundPin(fx.link, c.pin);
    Ops expected = {"W F6 80", "W F7 00", "W EF 00"};
    expected.insert(expected.end(), c.further.begin(), c.further.end());
    expected.push_back("delay 5");
    EXPECT_EQ(AllOps(), expected) << "pin " << c.pin;
  }
}

TEST_F(StepTest, SelectModuleGroundPinRewritesTheRestValuesOnlyOnVariantOne) {
  fx.link.BoardVariant = 1;
  SelectModuleGroundPin(fx.link, 29);
  // On variant 1 the rest values go to 0xF7 and 0xF6 before the old ground selection is cleared
  // and the new one is written.
  EXPECT_EQ(AllOps(), (Ops{"W F7 10", "W F6 80", "W EF 00", "W 03 00", "W 01 04", "delay 5"}));
  for (uint16_t v : {0, 2, 3}) {
    Clear();
    fx.link.BoardVariant = v;
    SelectModuleGroundPin(fx.link, 31);
    EXPECT_EQ(AllOps(), (Ops{"W EF 00", "W 03 00", "W 01 08", "delay 5"})) << "variant " << v;
  }
  Clear();
  SelectModuleGroundPin(fx.link, 5);  // not in the module map: no write to 0x01
  EXPECT_EQ(AllOps(), (Ops{"W EF 00", "W 03 00", "delay 5"}));
}

TEST_F(StepTest, CheckOnlyPinLowWritesTheDeviatingRegisterBackAndStops) {
  box.answer = [](uint8_t) -> uint8_t { return 0xFF; };  // pin 17 does not go low
  EXPECT_FALSE(CheckOnlyPinLow(fx.link, 17, 0));
  // Pin 17 is bit 0 of 0xE2, so the check wants 0xFE there and 0xFF in the others. The first two
  // registers pass, the third deviates, and the last two are not read. A wait of 0 leaves no delay
  // in the trace.
  EXPECT_EQ(AllOps(), (Ops{"R E0 = FF", "R E1 = FF", "R E2 = FF", "W E2 FF"}));

  Clear();
  box.answer = [](uint8_t code) -> uint8_t { return code == 0xE2 ? 0xFE : 0xFF; };
  EXPECT_TRUE(CheckOnlyPinLow(fx.link, 17, 5));
  EXPECT_EQ(AllOps(), (Ops{"delay 5", "R E0 = FF", "delay 5", "R E1 = FF", "delay 5", "R E2 = FE", "delay 5",
                           "R E3 = FF", "delay 5", "R E4 = FF"}));
}

// --- VCP --------------------------------------------------------------------

TEST_F(StepTest, SelectVcpPinOnVariantOneAndOnOtherVariants) {
  fx.link.BoardVariant = 1;
  SelectVcpPin(fx.link, 19);
  // Variant 1 clears 0x02 a second time after the rest values. The walk below counts on this: 54
  // clears there against 27 on the other variants.
  EXPECT_EQ(AllOps(), (Ops{"W EC 00", "W ED 00", "W EE 00", "W 02 00", "W F7 10", "W F6 80", "W 02 00", "W F7 11"}));
  for (uint16_t v : {0, 2, 3}) {
    Clear();
    fx.link.BoardVariant = v;
    SelectVcpPin(fx.link, 39);
    EXPECT_EQ(AllOps(), (Ops{"W EC 00", "W ED 00", "W EE 00", "W 02 00", "W 02 02"})) << "variant " << v;
  }
  Clear();
  fx.link.BoardVariant = 2;
  SelectVcpPin(fx.link, 2);  // outside the map: cleared, nothing switched on
  EXPECT_EQ(AllOps(), (Ops{"W EC 00", "W ED 00", "W EE 00", "W 02 00"}));
}

// reads[i] is the answer of register 0xE0 + i, and readsMade shows where the check gave up: it
// stops at the first register that deviates.
struct HighCheckCase {
  uint16_t pin;
  uint8_t reads[5];
  bool passes;
  int readsMade;
};

TEST_F(StepTest, CheckOnlyPinHighWantsExactlyThePinsBit) {
  // Pin 12 is bit 3 of 0xE1, so 0x08 is right there; the 0x02 in 0xE2 is pin 18, and the check
  // ends at the third read. Pin 1 with pin 40 stuck fails at the last register.
  const HighCheckCase cases[] = {
      {9, {0x00, 0x01, 0x00, 0x00, 0x00}, true, 5},   {40, {0x00, 0x00, 0x00, 0x00, 0x80}, true, 5},
      {5, {0x30, 0x00, 0x00, 0x00, 0x00}, false, 1},  // a neighbour in the pin's own register
      {5, {0x00, 0x00, 0x00, 0x00, 0x00}, false, 1},  // the pin does not come up
      {1, {0x01, 0x00, 0x00, 0x00, 0x80}, false, 5},  // pin 40 stuck high
      {12, {0x00, 0x08, 0x02, 0x00, 0x00}, false, 3},
  };
  for (const HighCheckCase& c : cases) {
    Clear();
    box.answer = [&](uint8_t code) -> uint8_t { return c.reads[code - 0xE0]; };
    EXPECT_EQ(CheckOnlyPinHigh(fx.link, c.pin, 0), c.passes) << "pin " << c.pin;
    EXPECT_EQ(CountPrefix(AllOps(), "R "), c.readsMade) << "pin " << c.pin;
    // Unlike the check for a low pin, this one writes nothing back when a register deviates.
    EXPECT_EQ(CountPrefix(AllOps(), "W "), 0);
  }
}

TEST_F(StepTest, VcpSetUpWaitsAfterEachLatchAndBeforeEachRead) {
  box.answer = [](uint8_t) -> uint8_t { return 0x00; };  // pin 1 never comes up
  EXPECT_EQ(RunStep(TestVcpPins, fx.link), 1);
  // All traffic is compared here, not just the part before a reset, so the list also pins down
  // that a failing VCP step ends at the bad read without resetting.
  EXPECT_EQ(AllOps(), (Ops{"W E7 7D", "delay 50", "W E0 00", "delay 5", "W E1 00", "delay 5", "W E2 00", "delay 5",
                           "W E3 00", "delay 5", "W E4 00", "delay 5", "W EC 00", "W ED 00", "W EE 00", "W 02 00",
                           "W EE 20", "delay 5", "R E0 = 00"}));
}

// The VCP pins in test order, as the board's documentation lists them.
constexpr uint16_t kVcpPins[] = {1,  5,  7,  8,  9,  10, 12, 13, 15, 16, 19, 20, 21, 24,
                                 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 39, 40};

struct VcpVariantCase {
  uint16_t variant;
  long clearsOf02;  // writes of 0x02 := 0 in the whole walk
  Ops writesOfF7;   // every write of 0xF7 before the closing reset
};

TEST_F(StepTest, VcpWalkTouchesF7PerVariant) {
  Ops variantOne;
  // On variant 1 each of the 27 selections writes the rest value. The insertions then go in at 11,
  // 13 and 15, because each one moves the later entries up by one.
  for (int i = 0; i < 27; ++i) variantOne.push_back("W F7 10");
  // Pins 19, 20 and 21 are the 11th to 13th pins; each follows its rest value.
  variantOne.insert(variantOne.begin() + 11, "W F7 11");
  variantOne.insert(variantOne.begin() + 13, "W F7 12");
  variantOne.insert(variantOne.begin() + 15, "W F7 14");
  const VcpVariantCase cases[] = {
      {1, 54, variantOne},
      {2, 27, {"W F7 11", "W F7 12", "W F7 14"}},
      {0, 27, {"W F7 11", "W F7 12", "W F7 14"}},
  };
  for (const VcpVariantCase& c : cases) {
    Clear();
    fx.link.BoardVariant = c.variant;
    // The box raises the pin whose selection began last (each begins with 0xEC := 0).
    int selections = 0;
    // The hook keeps the count in step with the walk, so the answers below do not depend on which
    // registers a selection writes after its first clear.
    box.onWrite = [&](uint8_t code, uint8_t value) {
      if (code == 0xEC && value == 0x00) ++selections;
    };
    box.answer = [&](uint8_t code) -> uint8_t {
      // Outside the walk the box echoes its registers, which covers the time before the first
      // selection and the read of register 0x00 by the reset. The bound of 27 also keeps the index
      // inside the pin table.
      if (code < 0xE0 || code > 0xE4 || selections == 0 || selections > 27) return box.regs[code];
      const uint16_t pin = kVcpPins[selections - 1];
      // Pin 19 gives 18 / 8 = 2 and 18 % 8 = 2, so 0xE2 answers 0x04 and the other four registers
      // answer 0.
      return (pin - 1) / 8 == code - 0xE0 ? static_cast<uint8_t>(1u << ((pin - 1) % 8)) : 0x00;
    };
    // The reset inside the step reads the variant code the board answers.
    const uint8_t codes[] = {0, 1, 8, 10};
    // BoardVariant is set by hand for the walk, but the reset reads this register again, so both
    // have to describe the same board.
    box.regs[0x00] = codes[c.variant];
    EXPECT_EQ(RunStep(TestVcpPins, fx.link), 0) << "variant " << c.variant;
    const Ops ops = BeforeReset();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "W EC 00"), 27);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "W 02 00"), c.clearsOf02) << "variant " << c.variant;
    Ops f7;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(f7),
                 [](const std::string& s) { return s.rfind("W F7", 0) == 0; });
    EXPECT_EQ(f7, c.writesOfF7) << "variant " << c.variant;
  }
}

// --- VHH, VHHenc, VOP, VOPX --------------------------------------------------

TEST_F(StepTest, VhhSwitchesEachPinOnAndOffByItsWholeRegister) {
  SwitchVhhPin(fx.link, 3, true);
  SwitchVhhPin(fx.link, 3, false);
  SwitchVhhPin(fx.link, 12, true);
  SwitchVhhPin(fx.link, 12, false);
  SwitchVhhPin(fx.link, 2, true);  // no VHH switch: nothing written
  SwitchVhhencPin(fx.link, 28, true);
  SwitchVhhencPin(fx.link, 34, true);
  SwitchVhhencPin(fx.link, 34, false);
  SwitchVhhencPin(fx.link, 27, false);
  // Switching pin 34 on after pin 28 writes 0x02, not 0x82: the whole register is replaced and pin
  // 28 goes off with it. The last call writes nothing, as pin 27 has no switch in this map.
  EXPECT_EQ(AllOps(), (Ops{"W 02 04", "W 02 00", "W F1 08", "W F1 00", "W F5 80", "W F5 02", "W F5 00"}));
}

TEST_F(StepTest, VhhFailureLeavesThePinsSwitchOnWithoutAReset) {
  // Pins come up only from their VHH switch (pins 3 and 8 from register
  // 0x02); pin 12's switch is dead.
  box.answer = [&](uint8_t code) -> uint8_t {
    if (code < 0xE0 || code > 0xE4) return box.regs[code];
    uint8_t v = box.regs[0xF0 + (code - 0xE0)];
    // Pin 1 comes from bit 0 of 0xF0. Pins 3 and 8 come from 0x02: its bit 2 is already in place,
    // and its bit 3 moves up by four to become bit 7.
    if (code == 0xE0) v = static_cast<uint8_t>((v & 0x01) | (box.regs[0x02] & 0x04) | ((box.regs[0x02] & 0x08) << 4));
    // Bit 3 of 0xE1 is pin 12. Masking it leaves the latch in 0xF1 set while the pin reads low,
    // which is how a dead switch looks to the step.
    if (code == 0xE1) v = static_cast<uint8_t>(v & ~0x08);
    return v;
  };
  EXPECT_EQ(RunStep(TestVhhPins, fx.link), 12);
  EXPECT_EQ(box.regs[0xF1], 0x08);
  EXPECT_EQ(Resets(), 0);
  const Ops ops = AllOps();
  EXPECT_EQ(Head(ops, 9),
            (Ops{"W E7 7D", "W E6 55", "delay 50", "W E0 00", "W E1 00", "W E2 00", "W E3 00", "W E4 00", "delay 5"}));
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "delay 5"), 1 + 6 * 5 + 2)
      << "the set-up, 5 before each read of the six pins that pass, two reads of pin 12";
}

TEST_F(StepTest, VopReadsStraightAfterTheSwitchAndSwitchesOff) {
  box.answer = [&](uint8_t code) -> uint8_t {
    // The switch registers 0xE8 to 0xEB show up one to one in the read-back. Of 0xEC just bit 3 is
    // passed on, which is pin 36, the last one of the walk.
    if (code >= 0xE0 && code <= 0xE3) return box.regs[0xE8 + (code - 0xE0)];
    if (code == 0xE4) return static_cast<uint8_t>(box.regs[0xEC] & 0x08);
    return box.regs[code];
  };
  EXPECT_EQ(RunStep(TestVopPins, fx.link), 0);
  const Ops ops = BeforeReset();
  EXPECT_EQ(Head(ops, 16),
            (Ops{"W E7 7D", "W E5 32", "delay 50", "W E0 00", "W E1 00", "W E2 00", "W E3 00", "W E4 00", "delay 1",
                 "W E8 01", "R E0 = 01", "R E1 = 00", "R E2 = 00", "R E3 = 00", "R E4 = 00", "W E8 00"}));
  // Both waits belong to the set-up, so there is none between a switch and its reads.
  EXPECT_EQ(CountPrefix(ops, "delay"), 2);
  EXPECT_EQ(Ops(ops.end() - 2, ops.end()), (Ops{"R E4 = 08", "W EC 00"}));
  EXPECT_EQ(Resets(), 1);
}

TEST_F(StepTest, VopxReplacesTheFirstSwitchWithTheSecondAndNeverClearsIt) {
  box.answer = [&](uint8_t code) -> uint8_t {
    // The comparison is with the whole register: had the step added the second bit to the first,
    // 0xEF would hold 0x06 and neither pin would come up. 0x40 in 0xE0 is pin 7 and 0x01 in 0xE3
    // is pin 25.
    if (code == 0xE0) return box.regs[0xEF] == 0x02 ? 0x40 : 0x00;
    if (code == 0xE3) return box.regs[0xEF] == 0x04 ? 0x01 : 0x00;
    if (code >= 0xE1 && code <= 0xE4) return 0x00;
    return box.regs[code];
  };
  EXPECT_EQ(RunStep(TestVopxPins, fx.link), 0);
  const Ops ops = BeforeReset();
  EXPECT_EQ(CountPrefix(ops, "W EF"), 2);
  EXPECT_EQ(Ops(ops.begin() + 9, ops.end()),
            (Ops{"W EF 02", "R E0 = 40", "R E1 = 00", "R E2 = 00", "R E3 = 00", "R E4 = 00", "W EF 04", "R E0 = 00",
                 "R E1 = 00", "R E2 = 00", "R E3 = 01", "R E4 = 00"}));
}

// --- Oscillator -------------------------------------------------------------

struct OscCase {
  const char* name;
  uint8_t e0On, e2On;    // registers 0xE0 and 0xE2 while the outputs run
  uint8_t e0Off, e2Off;  // and after they are switched off
  StepResult expected;
};

// The final reads take 0xE2 first and 0xE0 second, and a later finding replaces an earlier one. So
// a dead pin 19 becomes 18 when 0xE2 is not 0xFF afterwards, and a bad 0xE0 turns the result into
// 2.
TEST_F(StepTest, OscResultsByWatchedBitsAndFinalReads) {
  const OscCase cases[] = {
      {"all toggle", 0x00, 0x00, 0xFF, 0xFF, 0},
      {"pin 2 never low", 0x02, 0x00, 0xFF, 0xFF, 2},
      {"pin 3 never low", 0x04, 0x00, 0xFF, 0xFF, 3},
      {"pin 18 never low", 0x00, 0x02, 0xFF, 0xFF, 18},
      {"pin 19 never low", 0x00, 0x04, 0xFF, 0xFF, 19},
      {"pin 19 never low, 0xE2 low after", 0x00, 0x04, 0xFF, 0xFB, 18},
      {"0xE2 and 0xE0 low after", 0x00, 0x00, 0x7F, 0xFE, 2},
      {"0xE0 low after, pin 19 dead", 0x00, 0x04, 0xFE, 0xFF, 2},
  };
  for (const OscCase& c : cases) {
    Clear();
    // With 0xEF back at 0 a case starts with the outputs off, so a value latched by the case
    // before cannot pass for running outputs.
    box.regs = {};
    box.answer = [&](uint8_t code) -> uint8_t {
      const bool running = box.regs[0xEF] == 0x18;
      if (code == 0xE0) return running ? c.e0On : c.e0Off;
      if (code == 0xE2) return running ? c.e2On : c.e2Off;
      return box.regs[code];
    };
    EXPECT_EQ(RunStep(TestOscPins, fx.link), c.expected) << c.name;
    // The reset is expected after a failure as well as after a pass, unlike in the TTL and VHH
    // steps.
    EXPECT_EQ(Resets(), 1) << c.name;
  }
}

TEST_F(StepTest, OscTrafficOfAHealthyRunAndOfATimeOut) {
  box.answer = [&](uint8_t code) -> uint8_t {
    if (code == 0xE0 || code == 0xE2) return box.regs[0xEF] == 0x18 ? 0x00 : 0xFF;
    return box.regs[code];
  };
  EXPECT_EQ(RunStep(TestOscPins, fx.link), 0);
  // A pin seen low at the first read passes its phase without any wait.
  EXPECT_EQ(BeforeReset(), (Ops{"W E7 87", "delay 50", "W EF 18", "R E0 = 00", "R E0 = 00", "R E2 = 00", "R E2 = 00",
                                "W EF 00", "delay 20", "R E2 = FF", "R E0 = FF"}));

  // Pin 18 never low: 5000 polls of two reads with DelayShort between them,
  // then the step ends without the switch-off.
  Clear();
  // 0xE0 reads 0 here, so pins 2 and 3 pass at once and add no short delay to the count below.
  box.answer = [&](uint8_t code) -> uint8_t { return code == 0xE2 ? 0x02 : 0x00; };
  EXPECT_EQ(RunStep(TestOscPins, fx.link), 18);
  const Ops ops = BeforeReset();
  EXPECT_EQ(CountPrefix(ops, "R E2"), 10000);
  EXPECT_EQ(CountPrefix(ops, "delay short"), 5000);
  // The single write is the one that switches the outputs on, and the trace ends with the last
  // poll of pin 18.
  EXPECT_EQ(CountPrefix(ops, "W EF"), 1);
  EXPECT_EQ(Ops(ops.end() - 3, ops.end()), (Ops{"R E2 = 02", "delay short", "R E2 = 02"}));
}

}  // namespace
}  // namespace qz
