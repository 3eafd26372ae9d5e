// SPDX-License-Identifier: GPL-2.0-or-later
// Each fault option seen at register level: the same register traffic on a
// healthy box and on the faulty one, and what the one read gives on each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "link/port_link.h"
#include "link/registers.h"
#include "tests/sim/sim_fixture.h"

namespace qz::sim {
namespace {

using test::SimTest;

struct Write {
  uint8_t reg, value;
};

struct Case {
  const char* fault;
  std::vector<Write> writes;  // after a reset
  double waitUnits;           // virtual time before the read
  uint8_t readReg;
  int reads;  // the last of this many reads counts
  uint8_t healthy;
  uint8_t faulty;
};

const std::vector<Write> kLatchesLow = {{0xE0, 0}, {0xE1, 0}, {0xE2, 0}, {0xE3, 0}, {0xE4, 0}};

std::vector<Write> LatchesLowThen(std::vector<Write> more) {
  std::vector<Write> w = kLatchesLow;
  w.insert(w.end(), more.begin(), more.end());
  return w;
}

class SimFaultTest : public SimTest {
 protected:
  uint8_t Run(const char* options, const Case& c) {
    Use(options);
    fx.link.ResetProgrammer();
    for (const Write& w : c.writes) fx.link.WriteRegister(w.reg, w.value);
    Elapse(c.waitUnits);
    uint8_t v = 0;
    for (int i = 0; i < c.reads; ++i) v = fx.link.ReadRegister(c.readReg);
    return v;
  }
};

TEST_F(SimFaultTest, EachFaultChangesWhatItsDriverShows) {
  const Case cases[] = {
      {"stuck-high=33", kLatchesLow, 0, 0xE4, 1, 0x00, 0x01},
      {"stuck-high=20", {{0xF7, 0x00}}, 0, 0xE2, 1, 0xF7, 0xFF},  // over a ground too
      {"stuck-low=37", {}, 0, 0xE4, 1, 0xFF, 0xEF},
      {"stuck-low=9", LatchesLowThen({{0xF1, 0x01}, {0xE6, 0x55}}), 0, 0xE1, 1, 0x01, 0x00},  // over VHH too
      {"no-drive-high=17", {}, 0, 0xE2, 1, 0xFF, 0xFE},
      {"no-drive-high=8", LatchesLowThen({{0xEC, 0x01}}), 0, 0xE0, 1, 0x80, 0x80},  // VCP still raises it
      {"short=3:12", LatchesLowThen({{0xE1, 0x08}}), 0, 0xE0, 1, 0x00, 0x04},
      {"short=3:12", LatchesLowThen({{0x02, 0x01}}), 0, 0xE0, 1, 0x00, 0x04},  // whatever raises 12
      {"short=3:12", {{0xE0, 0x00}}, 0, 0xE1, 1, 0xFF, 0xFF},                  // one way only
      {"cap-dead=30", {{0xF7, 0x40}, {0xF6, 0x00}}, 0, 0xE3, 1, 0xDF, 0xFF},
      {"cap-slow=32", {{0xF7, 0x80}, {0xF6, 0x00}, {0xF6, 0x80}}, 200, 0xE3, 1, 0xFF, 0x7F},
      {"cap-slow=32", {{0xF7, 0x80}, {0xF6, 0x00}, {0xF6, 0x80}}, 401, 0xE3, 1, 0xFF, 0xFF},
      {"gnd-dead=20", {{0xF7, 0x00}}, 0, 0xE2, 1, 0xF7, 0xFF},
      {"gnd-dead=8", {{0xF6, 0x81}}, 0, 0xE0, 1, 0x7F, 0xFF},
      {"gnd-dead=29", {{0x01, 0x04}}, 0, 0xE3, 1, 0xEF, 0xEF},  // the module driver still works
      {"modgnd-dead=29", {{0x01, 0x04}}, 0, 0xE3, 1, 0xEF, 0xFF},
      {"modgnd-dead=29", {{0xF7, 0x00}, {0xEF, 0x81}}, 0, 0xE3, 1, 0xEF, 0xEF},  // the 0xEF one still works
      {"gnd-also=28:29", {{0xF7, 0x00}, {0xEF, 0x80}}, 0, 0xE3, 1, 0xF7, 0xE7},
      {"gnd-also=17:1", {{0x01, 0x01}}, 0, 0xE0, 1, 0xFF, 0xFE},
      {"vcp-dead=12", LatchesLowThen({{0x02, 0x01}}), 0, 0xE1, 1, 0x08, 0x00},
      {"vcp-dead=20", LatchesLowThen({{0xF7, 0x12}}), 0, 0xE2, 1, 0x08, 0x00},
      {"vcp-dead=36", LatchesLowThen({{0xED, 0x02}}), 0, 0xE4, 1, 0x08, 0x00},
      {"vhh-dead=3", LatchesLowThen({{0xE6, 0x55}, {0x02, 0x04}}), 0, 0xE0, 1, 0x04, 0x00},
      {"vhh-dead=40", LatchesLowThen({{0xE6, 0x55}, {0xF4, 0x80}}), 0, 0xE4, 1, 0x80, 0x00},
      {"vhhenc-dead=33", LatchesLowThen({{0xE6, 0x55}, {0xF5, 0x04}}), 0, 0xE4, 1, 0x01, 0x00},
      {"vop-dead=36", LatchesLowThen({{0xE5, 0x32}, {0xEC, 0x08}}), 0, 0xE4, 1, 0x08, 0x00},
      {"vopx-dead=25", LatchesLowThen({{0xE5, 0x32}, {0xEF, 0x04}}), 0, 0xE3, 1, 0x01, 0x00},
      {"vop-slow=1", LatchesLowThen({{0xE5, 0x32}, {0xE8, 0x01}}), 0, 0xE0, 1, 0x01, 0x00},
      {"vop-slow=1", LatchesLowThen({{0xE5, 0x32}, {0xE8, 0x01}}), 3, 0xE0, 1, 0x01, 0x01},
      {"osc-dead=2", {{0xEF, 0x18}}, 0, 0xE0, 2, 0xF9, 0xFB},
      {"osc-dead=19", {{0xEF, 0x18}}, 0, 0xE2, 2, 0xF9, 0xFD},
      {"osc-dead=19", {{0xEF, 0x18}, {0xEF, 0x00}}, 0, 0xE2, 2, 0xFF, 0xFF},
      // Faults combine as the drivers do.
      {"short=3:12,vcp-dead=12", LatchesLowThen({{0x02, 0x01}}), 0, 0xE0, 1, 0x00, 0x00},
      {"short=5:4,short=4:12", LatchesLowThen({{0xE1, 0x08}}), 0, 0xE0, 1, 0x00, 0x18},
      {"short=3:12,stuck-low=3", LatchesLowThen({{0xE1, 0x08}}), 0, 0xE0, 1, 0x00, 0x00},
      {"gnd-also=28:29,stuck-high=29", {{0xF7, 0x00}, {0xEF, 0x80}}, 0, 0xE3, 1, 0xF7, 0xF7},
      {"gnd-also=28:29,gnd-dead=28", {{0xF7, 0x00}, {0xEF, 0x80}}, 0, 0xE3, 1, 0xF7, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("", c), c.healthy) << c.fault << ": healthy box";
    EXPECT_EQ(Run(c.fault, c), c.faulty) << c.fault;
    EXPECT_TRUE(box->SafetyViolations().empty()) << c.fault;
  }
}

// What a flaky pin reads, step after step: each step begins as a runner
// begins one (the box left alone, then the control byte), drives all pins low
// or high and reads the pin's register once. '1' for each step in which the
// pin read the wrong level.
class SimFlakyTest : public SimTest {
 protected:
  std::string Draws(const char* options, int pin, int steps, bool high = false) {
    Use(options);
    const uint8_t reg = static_cast<uint8_t>(0xE0 + (pin - 1) / 8);
    const auto bit = static_cast<uint8_t>(1u << ((pin - 1) % 8));
    std::string draws;
    for (int i = 0; i < steps; ++i) {
      Elapse(200);
      fx.link.WriteRegister(0xE7, i % 2 == 0 ? 0x7D : 0x87);
      for (uint8_t r = 0xE0; r <= 0xE4; ++r) fx.link.WriteRegister(r, high ? 0xFF : 0x00);
      const bool wrong = ((fx.link.ReadRegister(reg) & bit) != 0) != high;
      draws += wrong ? '1' : '0';
    }
    return draws;
  }
};

TEST_F(SimFlakyTest, AFlakyPinReadsWrongInAboutItsShareOfTheSteps) {
  struct Case {
    const char* options;
    int pin;
    bool high;            // all pins driven high, else low
    int atLeast, atMost;  // of 1000 steps
  };
  const Case cases[] = {
      {"flaky=20:30", 20, false, 250, 350},
      {"flaky=20:30:7", 20, true, 250, 350},
      {"flaky=1:5:99", 1, false, 25, 80},
      {"flaky=40:90:4294967295", 40, true, 860, 940},
      {"flaky=20:0", 20, false, 0, 0},
      {"flaky=20:100:3", 20, true, 1000, 1000},
      {"flaky=5:50:1,flaky=6:50:1", 6, false, 440, 560},
  };
  for (const Case& c : cases) {
    const std::string draws = Draws(c.options, c.pin, 1000, c.high);
    const auto wrong = static_cast<int>(std::count(draws.begin(), draws.end(), '1'));
    EXPECT_GE(wrong, c.atLeast) << c.options;
    EXPECT_LE(wrong, c.atMost) << c.options;
    EXPECT_EQ(Draws(c.options, c.pin, 1000, c.high), draws) << c.options << ": the same steps for the same seed";
  }
  EXPECT_NE(Draws("flaky=20:50:1", 20, 200), Draws("flaky=20:50:2", 20, 200)) << "another seed, other steps";
  EXPECT_NE(Draws("flaky=5:50:1,flaky=6:50:1", 5, 200), Draws("flaky=5:50:1,flaky=6:50:1", 6, 200))
      << "two flaky pins draw apart";
  EXPECT_EQ(Draws("flaky=20:30", 20, 300), Draws("flaky=20:30:0", 20, 300)) << "the seed is 0 when not given";
}

// A step's own reset and what follows it at once (the ground step's second
// half) belong to the step: the pin reads as it did before the reset.
TEST_F(SimFlakyTest, AStepKeepsItsDrawAcrossItsOwnReset) {
  Use("flaky=9:50:11");
  int wrongSteps = 0;
  for (int i = 0; i < 200; ++i) {
    Elapse(200);
    fx.link.WriteRegister(0xE7, 0x7D);
    for (uint8_t r = 0xE0; r <= 0xE4; ++r) fx.link.WriteRegister(r, 0xFF);
    const bool first = (fx.link.ReadRegister(0xE1) & 0x01) == 0;
    fx.link.ResetProgrammer();
    fx.link.WriteRegister(0xE7, 0x7D);
    for (uint8_t r = 0xE0; r <= 0xE4; ++r) fx.link.WriteRegister(r, 0xFF);
    EXPECT_EQ((fx.link.ReadRegister(0xE1) & 0x01) == 0, first) << "step " << i;
    wrongSteps += first ? 1 : 0;
  }
  EXPECT_GT(wrongSteps, 60);
  EXPECT_LT(wrongSteps, 140);
  EXPECT_TRUE(box->SafetyViolations().empty());
}

// after=SECONDS: every fault, the flaky one too, waits until the box has been
// powered that long.
TEST_F(SimFaultTest, FaultsActOnlyOnceTheBoxIsWarm) {
  const double unitsPerSecond = 1.0 / (kSecondsPerPass * kPassesPerUnit);
  struct Case {
    const char* options;
    double seconds;  // since the box was built
    uint8_t expected;
  };
  const Case cases[] = {
      {"stuck-high=33,after=10", 9.9, 0x00},
      {"stuck-high=33,after=10", 10.1, 0x01},
      {"after=10,stuck-high=33", 10.1, 0x01},
      {"stuck-high=33,after=0", 0, 0x01},
      {"flaky=33:100,after=60", 59, 0x00},
      {"flaky=33:100,after=60", 61, 0x01},
      {"stuck-high=33", 0, 0x01},
  };
  for (const Case& c : cases) {
    Use(c.options);
    fx.link.ResetProgrammer();
    Elapse(c.seconds * unitsPerSecond);
    fx.link.WriteRegister(0xE7, 0x7D);
    for (const Write& w : kLatchesLow) fx.link.WriteRegister(w.reg, w.value);
    EXPECT_EQ(fx.link.ReadRegister(0xE4), c.expected) << c.options << " at " << c.seconds << " s";
  }
  // A ground bridge that is not there yet grounds nothing.
  Use("gnd-also=28:29,after=5");
  fx.link.ResetProgrammer();
  fx.link.WriteRegister(0xF7, 0x00);
  fx.link.WriteRegister(0xEF, 0x80);
  EXPECT_EQ(fx.link.ReadRegister(0xE3), 0xF7);
  Elapse(6 * unitsPerSecond);
  EXPECT_EQ(fx.link.ReadRegister(0xE3), 0xE7);
}

}  // namespace
}  // namespace qz::sim
