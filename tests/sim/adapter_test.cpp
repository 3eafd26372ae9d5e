// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated adapter against the ten self-test steps: a small driver
// replays each step's register traffic and judges the read-backs the way
// the step does, so the box is checked independently of the step code.
#include <gtest/gtest.h>

#include <map>

#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "tests/sim/sim_fixture.h"

namespace qz::sim {
namespace {

using test::SimTest;

// One whole-byte register write that turns a driver on. The value replaces the register's content,
// so other bits of that register go to 0.
struct Switch {
  uint8_t reg, value;
};
using SwitchMap = std::map<int, Switch>;  // by pin, in test order

// Pins count from 1, eight to a register, lowest pin in bit 0. Pin 20 gives 19 % 8 = 3, so 0x08,
// and 19 / 8 = 2, so latch 0xE2; pin 8 is still 0x80 of 0xE0 and pin 9 starts 0xE1.
uint8_t Bit(int pin) { return static_cast<uint8_t>(1u << ((pin - 1) % 8)); }
uint8_t LatchOf(int pin) { return static_cast<uint8_t>(0xE0 + (pin - 1) / 8); }

// Pins of a family in pin-latch layout from a base register, with exceptions.
SwitchMap LatchLayout(uint8_t base, std::initializer_list<int> pins, std::map<int, Switch> exceptions = {}) {
  SwitchMap m;
  for (int p : pins) m[p] = {static_cast<uint8_t>(base + (p - 1) / 8), Bit(p)};
  // Applied last, so an exception replaces the regular entry of its pin or adds a pin the list
  // lacks, as pins 3 and 8 of kVhh.
  for (const auto& [p, s] : exceptions) m[p] = s;
  return m;
}

// No formula fits this wiring, so it is written out. Pins 12 and 39 sit in module register 0x02.
// Pins 19 to 21 share 0xF7, where bit 4 (0x10) must be set along with the pin's own bit or the
// supply does not act.
const SwitchMap kVcp = {{1, {0xEE, 0x20}},  {5, {0xEE, 0x10}},  {7, {0xEE, 0x08}},  {8, {0xEC, 0x01}},
                        {9, {0xEE, 0x04}},  {10, {0xEC, 0x02}}, {12, {0x02, 0x01}}, {13, {0xEC, 0x04}},
                        {15, {0xEC, 0x10}}, {16, {0xEC, 0x20}}, {19, {0xF7, 0x11}}, {20, {0xF7, 0x12}},
                        {21, {0xF7, 0x14}}, {24, {0xEE, 0x80}}, {25, {0xEE, 0x40}}, {26, {0xEE, 0x02}},
                        {27, {0xEE, 0x01}}, {28, {0xED, 0x80}}, {29, {0xED, 0x40}}, {30, {0xED, 0x20}},
                        {31, {0xED, 0x10}}, {32, {0xED, 0x08}}, {33, {0xEC, 0x40}}, {34, {0xED, 0x04}},
                        {36, {0xED, 0x02}}, {39, {0x02, 0x02}}, {40, {0xED, 0x01}}};
// Pin 38 shows the regular part: 37 / 8 = 4 and 37 % 8 = 5 give register 0xF4, value 0x20. Pins 3
// and 8 are switched through module register 0x02 instead.
const SwitchMap kVhh = LatchLayout(0xF0, {1,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 38, 40},
                                   {{3, {0x02, 0x04}}, {8, {0x02, 0x08}}});
const SwitchMap kVhhenc = {{28, {0xF5, 0x80}}, {29, {0xF5, 0x40}}, {30, {0xF5, 0x20}}, {31, {0xF5, 0x10}},
                           {32, {0xF5, 0x08}}, {33, {0xF5, 0x04}}, {34, {0xF5, 0x02}}};
// Pin 36 lands in 0xEC with value 0x08, a register that also carries VCP switches; the bit is one
// kVcp leaves free.
const SwitchMap kVop = LatchLayout(0xE8, {1,  5,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                          20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 36});
// Both switches live in 0xEF, which also holds the ground code and the oscillator bits.
const SwitchMap kVopx = {{7, {0xEF, 0x02}}, {25, {0xEF, 0x04}}};

class SimAdapterTest : public SimTest {
 protected:
  // A fatal failure here keeps the test body from running, so no wait is judged on an uncalibrated
  // delay.
  void SetUp() override { ASSERT_EQ(fx.link.CalibrateDelays(), 0); }  // a delay unit is 1000 passes again

  // The 40-pin image holds exactly one `high` pin (or one low pin when !high).
  bool OnlyPin(int pin, bool high, int wait) {
    for (int k = 0; k < 5; ++k) {
      // The wait comes before each of the five reads, not once. With wait 5 the pins of 0xE4 have
      // had 25 units to settle when they are read, those of 0xE0 only 5.
      fx.link.DelayUnits(static_cast<int16_t>(wait));
      const uint8_t v = fx.link.ReadRegister(static_cast<uint8_t>(0xE0 + k));
      const bool own = 0xE0 + k == LatchOf(pin);
      // For pin 12 the high pattern is 0x08 in 0xE1 and 0x00 elsewhere, the low pattern 0xF7 in
      // 0xE1 and 0xFF elsewhere. The cast drops the upper bits that ~ sets after promotion to int.
      const uint8_t want = high ? (own ? Bit(pin) : 0) : (own ? static_cast<uint8_t>(~Bit(pin)) : 0xFF);
      if (v != want) return false;
    }
    return true;
  }
  void Latches(uint8_t v) {
    for (uint8_t r = 0xE0; r <= 0xE4; ++r) fx.link.WriteRegister(r, v);
  }

  // Walks a single high pin across forty low ones and returns the pin being driven when a read is
  // wrong, which need not be the faulty pin. A failing return skips the reset, so the caller must
  // do it.
  int Ttl() {
    fx.link.WriteRegister(0xE7, 0x7D);
    fx.link.DelayUnits(50);
    Latches(0x00);
    fx.link.DelayUnits(5);
    for (int p = 1; p <= 40; ++p) {
      fx.link.WriteRegister(LatchOf(p), Bit(p));
      for (uint8_t r = 0xE0; r <= 0xE4; ++r) {
        const uint8_t v = fx.link.ReadRegister(r);
        if (r == LatchOf(p)) {
          // The pin goes low again as soon as its own register has been read. Registers read
          // before it see the pin high, later ones see it low: a short that lifts pin 3 when 12 is
          // high is caught, one that lifts 12 when 3 is high is not.
          fx.link.WriteRegister(r, 0x00);
          if (v != Bit(p)) return p;
        } else if (v != 0) {
          return p;
        }
      }
    }
    fx.link.ResetProgrammer();
    return 0;
  }

  int Cap() {
    struct Row {
      int pin;
      uint8_t select;
    };
    fx.link.WriteRegister(0xE7, 0x7D);
    fx.link.DelayUnits(200);
    // The selection sits in the top two bits of 0xF7. Latches are not written here: the step
    // relies on the reset having left them high, so that a capacitor shows as a low pin.
    for (const Row& row : {Row{40, 0x00}, Row{30, 0x40}, Row{32, 0x80}, Row{34, 0xC0}}) {
      fx.link.WriteRegister(0xF7, row.select);
      fx.link.WriteRegister(0xF6, 0x00);
      const uint8_t on = fx.link.ReadRegister(LatchOf(row.pin));
      // Let go before the result is judged, so that no return leaves the capacitor on.
      fx.link.WriteRegister(0xF6, 0x80);
      if (on != static_cast<uint8_t>(~Bit(row.pin))) return ResetAnd(row.pin);
      fx.link.DelayUnits(200);
      // The whole register must be high again, not just the pin. The 200 units before it are ample
      // for a healthy pin, which recovers in about 20, and too short for a cap-slow one.
      if (fx.link.ReadRegister(LatchOf(row.pin)) != 0xFF) return ResetAnd(row.pin);
    }
    return ResetAnd(0);
  }

  int Gnd() {
    // Two ways to ground a pin: a code in 0xEF, which acts while bit 4 of 0xF7 is clear, or a bit
    // of 0xF6, which needs bit 4 set. The 0xF6 entries therefore also write 0x10 to 0xF7.
    const std::map<int, std::vector<Switch>> selectA = {{1, {{0xEF, 0x40}}},
                                                        {8, {{0xF6, 0x81}, {0xF7, 0x10}}},
                                                        {10, {{0xF6, 0x82}, {0xF7, 0x10}}},
                                                        {11, {{0xEF, 0x01}}},
                                                        {14, {{0xF6, 0x84}, {0xF7, 0x10}}},
                                                        {16, {{0xF6, 0x88}, {0xF7, 0x10}}},
                                                        {20, {{0xEF, 0x00}}},
                                                        {21, {{0xEF, 0x41}}},
                                                        {25, {{0xF6, 0x90}, {0xF7, 0x10}}},
                                                        {27, {{0xF6, 0xA0}, {0xF7, 0x10}}},
                                                        {28, {{0xEF, 0x80}}},
                                                        {29, {{0xEF, 0x81}}},
                                                        {30, {{0xEF, 0xC0}}},
                                                        {40, {{0xEF, 0xC1}}}};
    const int orderA[] = {1, 8, 10, 11, 14, 16, 20, 21, 25, 27, 28, 29, 30, 40};
    GndSetUp();
    for (int p : orderA) {
      // These three writes drop the previous pin's 0xF6 bit and return to code 0, which grounds
      // pin 20. The pin's own writes then move the ground or turn the code off, so they must come
      // after.
      fx.link.WriteRegister(0xF6, 0x80);
      fx.link.WriteRegister(0xF7, 0x00);
      fx.link.WriteRegister(0xEF, 0x00);
      for (const Switch& s : selectA.at(p)) fx.link.WriteRegister(s.reg, s.value);
      fx.link.DelayUnits(5);
      if (!OnlyPin(p, false, 0)) return p;
    }
    fx.link.ResetProgrammer();
    GndSetUp();
    // The module grounds, one bit each in register 0x01. Pin 29 is in both halves because two
    // separate drivers can ground it; each half notices only its own driver being dead.
    const std::pair<int, uint8_t> tableB[] = {{17, 0x01}, {19, 0x02}, {29, 0x04}, {31, 0x08}, {32, 0x10}};
    for (const auto& [p, bit] : tableB) {
      fx.link.ReapplyVariantOneDefaults();
      fx.link.WriteRegister(0xEF, 0x00);
      fx.link.WriteRegister(0x03, 0x00);
      fx.link.WriteRegister(0x01, bit);
      fx.link.DelayUnits(5);
      if (!OnlyPin(p, false, 5)) return p;
    }
    fx.link.ResetProgrammer();
    return 0;
  }

  int Vcp() {
    fx.link.WriteRegister(0xE7, 0x7D);
    fx.link.DelayUnits(50);
    for (uint8_t r = 0xE0; r <= 0xE4; ++r) {
      fx.link.WriteRegister(r, 0x00);
      fx.link.DelayUnits(5);
    }
    for (const auto& [p, s] : kVcp) {
      // Switches off the previous pin's supply; otherwise two pins would be high and OnlyPin would
      // fail.
      for (uint8_t r : {0xEC, 0xED, 0xEE, 0x02}) fx.link.WriteRegister(r, 0x00);
      fx.link.ReapplyVariantOneDefaults();
      // Cleared once more after the defaults, so that register 0x02 holds nothing but the tested
      // pin's bit on this board.
      if (fx.link.BoardVariant == 1) fx.link.WriteRegister(0x02, 0x00);
      fx.link.WriteRegister(s.reg, s.value);
      if (!OnlyPin(p, true, 5)) return p;
    }
    fx.link.ResetProgrammer();
    return 0;
  }

  // The VHH, VHHenc, VOP and VOPX steps: one supply switched onto each pin.
  int Supply(const SwitchMap& map, uint8_t levelReg, uint8_t level, int latchWait, int readWait, bool switchOff) {
    fx.link.WriteRegister(0xE7, 0x7D);
    // The supply level has to be set, because a switched-on supply without its level does not
    // raise the pin.
    fx.link.WriteRegister(levelReg, level);
    fx.link.DelayUnits(50);
    Latches(0x00);
    fx.link.DelayUnits(static_cast<int16_t>(latchWait));
    for (const auto& [p, s] : map) {
      fx.link.WriteRegister(s.reg, s.value);
      if (!OnlyPin(p, true, readWait)) return p;
      // The next pin may be in another register, where its write would not clear this one. VOPX
      // can skip this: both its pins are in 0xEF, so writing 0x04 for pin 25 drops the 0x02 of pin
      // 7.
      if (switchOff) fx.link.WriteRegister(s.reg, 0x00);
    }
    fx.link.ResetProgrammer();
    return 0;
  }

  int Osc() {
    struct Phase {
      int pin;
      uint8_t reg, mask;
    };
    fx.link.WriteRegister(0xE7, 0x87);
    fx.link.DelayUnits(50);
    fx.link.WriteRegister(0xEF, 0x18);
    int result = 0;
    for (const Phase& ph : {Phase{2, 0xE0, 0x02}, Phase{3, 0xE0, 0x04}, Phase{18, 0xE2, 0x02}, Phase{19, 0xE2, 0x04}}) {
      // The result holds the pin as failed until one read shows it low. Two reads a round suit the
      // simulated oscillator, which alternates high and low on successive reads.
      result = ph.pin;
      for (int n = 0; n < 5000 && result != 0; ++n) {
        if ((fx.link.ReadRegister(ph.reg) & ph.mask) == 0) result = 0;
        if (result != 0 && ph.pin == 18) fx.link.DelayShort();
        if (result != 0 && (fx.link.ReadRegister(ph.reg) & ph.mask) == 0) result = 0;
      }
      // A dead pin 19 does not end the step here. Its result stays 19 and goes through the checks
      // below, which can still replace it with 18 or 2.
      if (result != 0 && ph.pin != 19) return ResetAnd(result);
    }
    fx.link.WriteRegister(0xEF, 0x00);
    fx.link.DelayUnits(20);
    if (fx.link.ReadRegister(0xE2) != 0xFF) result = 18;
    // With the oscillator off both registers must be all high. This check runs last, so a low pin
    // in 0xE0 wins over one in 0xE2: pins 17 and 8 both stuck low report 2, not 18.
    if (fx.link.ReadRegister(0xE0) != 0xFF) result = 2;
    return ResetAnd(result);
  }

  int ResetAnd(int result) {
    fx.link.ResetProgrammer();
    return result;
  }

  // Returns 0 for a pass or the failing pin. Any number outside 1 to 8 and 10 runs the oscillator
  // step.
  int Step(int s) {
    switch (s) {
      case 1:
      case 10:
        return Ttl();
      case 2:
        return Cap();
      case 3:
        return Gnd();
      case 4:
        return Vcp();
      case 5:
        return Supply(kVhh, 0xE6, 0x55, 5, 5, true);
      case 6:
        return Supply(kVhhenc, 0xE6, 0x55, 5, 5, true);
      case 7:
        return Supply(kVop, 0xE5, 0x32, 1, 0, true);
      case 8:
        return Supply(kVopx, 0xE5, 0x32, 1, 0, false);
      default:
        return Osc();
    }
  }

  // The ten steps in order, each after the runner's 200-unit wait, with the
  // runner's reset before step 10 and after a failure. Returns {step, pin}.
  std::pair<int, int> RunSteps() {
    fx.link.ResetProgrammer();
    for (int s = 1; s <= 10; ++s) {
      if (s == 10) fx.link.ResetProgrammer();
      fx.link.DelayUnits(200);
      const int r = Step(s);
      if (r != 0) {
        // Needed because several steps return on failure with the tested pin's driver still on.
        fx.link.ResetProgrammer();
        return {s, r};
      }
    }
    fx.link.ResetProgrammer();
    return {0, 0};
  }

 private:
  void GndSetUp() {
    fx.link.WriteRegister(0xE7, 0x7D);
    fx.link.DelayUnits(50);
    // All latches high, so that a ground shows as the single low pin OnlyPin looks for.
    Latches(0xFF);
    fx.link.DelayUnits(5);
  }
};

TEST_F(SimAdapterTest, AHealthyBoxPassesAllTenStepsSafely) {
  Use("");
  EXPECT_EQ(RunSteps(), std::make_pair(0, 0));
  // front() is evaluated only when the check fails, and then the list has an entry.
  EXPECT_TRUE(box->SafetyViolations().empty()) << box->SafetyViolations().front();
  EXPECT_TRUE(box->AllSwitchesOff());
}

TEST_F(SimAdapterTest, OtherBoardsFailWhereTheModuleRegistersMatter) {
  // Steps 1 and 2 and the first half of step 3 use no module register, so they pass. Pin 17 is the
  // first module ground tried.
  for (const char* options : {"variant=8", "variant=10", "variant=0"}) {
    Use(options);
    EXPECT_EQ(RunSteps(), std::make_pair(3, 17)) << options << ": the module grounds drive nothing";
    EXPECT_TRUE(box->SafetyViolations().empty()) << options;
    EXPECT_TRUE(box->AllSwitchesOff()) << options;
  }
}

// One step on its own, from the reset state, as a step starts in a run.
TEST_F(SimAdapterTest, EachFaultFailsTheStepAtThePinItShould) {
  struct Case {
    const char* options;
    int step;
    int pin;
  };
  // An expected pin of 0 means the step passes. Stuck pins are reported at the first pin whose
  // test sees them: in step 3 a low pin 1 is just what the test of pin 1 wants, so pin 8 is the
  // one that fails.
  const Case cases[] = {
      {"no-drive-high=17", 1, 17},
      {"stuck-high=33", 1, 1},
      {"short=3:12", 1, 12},
      {"short=12:3", 1, 0},  // read only after pin 3 is low again: unnoticed
      {"stuck-low=38", 1, 38},
      {"stuck-low=37", 2, 40},
      {"stuck-low=12", 2, 0},  // the capacitor step never reads pins 1-24
      {"cap-dead=30", 2, 30},
      {"cap-slow=32", 2, 32},
      {"stuck-low=1", 3, 8},
      {"stuck-low=38", 3, 1},
      {"gnd-dead=20", 3, 20},
      {"gnd-also=28:29", 3, 28},
      {"modgnd-dead=29", 3, 29},
      {"gnd-also=17:1", 3, 17},
      {"stuck-high=40", 4, 1},
      {"vcp-dead=5", 4, 5},
      {"vcp-dead=39", 4, 39},
      {"short=5:1", 4, 1},
      {"stuck-high=5", 5, 1},
      {"vhh-dead=12", 5, 12},
      {"vhh-dead=3", 5, 3},
      {"stuck-high=5", 6, 28},
      {"vhhenc-dead=34", 6, 34},
      {"stuck-high=5", 7, 1},
      {"vop-dead=36", 7, 36},
      {"vop-slow=36", 7, 36},
      {"vop-slow=36", 4, 0},
      {"stuck-high=5", 8, 7},
      {"vopx-dead=25", 8, 25},
      {"osc-dead=2", 9, 2},
      {"osc-dead=3", 9, 3},
      {"osc-dead=18", 9, 18},
      {"osc-dead=19", 9, 19},
      {"stuck-low=17", 9, 18},
      {"stuck-low=17,stuck-low=8", 9, 2},
      {"osc-dead=19,stuck-low=24", 9, 18},
      {"id-wrong=3", 1, 0},  // the probe's business, not the self-test's
  };
  for (const Case& c : cases) {
    Use(c.options);
    fx.link.ResetProgrammer();
    const int r = Step(c.step);
    // A failed step may leave a driver on, so this reset has to come before the check that all
    // switches are off.
    fx.link.ResetProgrammer();
    EXPECT_EQ(r, c.pin) << c.options << " in step " << c.step;
    EXPECT_TRUE(box->SafetyViolations().empty()) << c.options;
    EXPECT_TRUE(box->AllSwitchesOff()) << c.options;
  }
}

TEST_F(SimAdapterTest, AWholeRunStopsAtTheFirstStepThatSeesAFault) {
  struct Case {
    const char* options;
    int step;
    int pin;
  };
  // The step order decides the result: pin 37 stuck low is reported by step 1 as pin 37, while the
  // capacitor step on its own would report pin 40.
  const Case cases[] = {
      {"stuck-low=37", 1, 37}, {"cap-dead=40", 2, 40}, {"gnd-dead=1", 3, 1},
      {"vcp-dead=40", 4, 40},  {"vhh-dead=40", 5, 40}, {"vhhenc-dead=28", 6, 28},
      {"vop-slow=1", 7, 1},    {"vopx-dead=7", 8, 7},  {"osc-dead=19", 9, 19},
  };
  for (const Case& c : cases) {
    Use(c.options);
    EXPECT_EQ(RunSteps(), std::make_pair(c.step, c.pin)) << c.options;
    EXPECT_TRUE(box->SafetyViolations().empty()) << c.options;
    EXPECT_TRUE(box->AllSwitchesOff()) << c.options;
  }
}

}  // namespace
}  // namespace qz::sim
