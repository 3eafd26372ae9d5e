// SPDX-License-Identifier: GPL-2.0-or-later
// Injected faults against each step, through the real link and the
// simulated box: the StepResult the step must give.
#include <gtest/gtest.h>

#include <string>

#include "link/registers.h"
#include "selftest/selftest.h"
#include "tests/selftest/sim_box.h"
#include "tests/selftest/table_steps.h"
#include "tests/support/link_fixture.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

using test::kTtl, test::kCap, test::kGnd, test::kVcp, test::kVhh, test::kVhhenc, test::kVop, test::kVopx, test::kOsc;
using test::Step;

using test::LinkFixture;
using test::SimBox;

struct FaultCase {
  const char* options;
  Step step;
  StepResult expected;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.step->name << " with \"" << c.options << "\""; }

class FaultTableTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  LinkFixture fx;
};

TEST_P(FaultTableTest, StepNamesThePinAndTheBoxStaysSafe) {
  const FaultCase& c = GetParam();
  SimBox box(fx, c.options);
  EXPECT_EQ(test::RunStep(c.step->run, fx.link), c.expected);
  fx.link.ResetProgrammer();  // the runners' reset before they report
  EXPECT_TRUE(box->SafetyViolations().empty()) << box->SafetyViolations().front();
  EXPECT_TRUE(box->AllSwitchesOff());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTableTest,
    ::testing::Values(
        // Step 1 / 10: TTL.
        FaultCase{"no-drive-high=17", kTtl, 17},  // pins 1-16 pass, 0xE2 reads 0x00
        FaultCase{"stuck-high=33", kTtl, 1},      // seen at pin 1 in register 0xE4
        FaultCase{"short=3:12", kTtl, 12},        // 0xE0 shows pin 3 while pin 12 is driven
        FaultCase{"short=12:3", kTtl, 0},         // read after pin 3 is low again: unnoticed
        FaultCase{"stuck-low=5", kTtl, 5},
        // Step 2: capacitor.
        FaultCase{"cap-dead=30", kCap, 30}, FaultCase{"cap-slow=32", kCap, 32},
        FaultCase{"stuck-low=37", kCap, 40},  // 0xE4 reads 0x6F instead of 0x7F
        FaultCase{"stuck-low=5", kCap, 0},    // registers 0xE0-0xE2 are never read
        // Step 3: ground.
        FaultCase{"gnd-dead=20", kGnd, 20}, FaultCase{"stuck-low=1", kGnd, 8},  // pin 1's own check passes
        FaultCase{"stuck-low=38", kGnd, 1}, FaultCase{"gnd-also=28:29", kGnd, 28},
        FaultCase{"modgnd-dead=29", kGnd, 29},  // phase A passes, phase B after 17 and 19
        FaultCase{"gnd-dead=29", kGnd, 29},
        // Step 4: VCP.
        FaultCase{"stuck-high=40", kVcp, 1}, FaultCase{"vcp-dead=21", kVcp, 21}, FaultCase{"vcp-dead=39", kVcp, 39},
        FaultCase{"short=6:5", kVcp, 5},  // 0xE0 reads 0x30 while pin 5 is tested
        // Steps 5 and 6: VHH and VHHenc.
        FaultCase{"vhh-dead=12", kVhh, 12}, FaultCase{"vhh-dead=8", kVhh, 8}, FaultCase{"stuck-high=2", kVhh, 1},
        FaultCase{"vhhenc-dead=33", kVhhenc, 33}, FaultCase{"stuck-high=40", kVhhenc, 28},
        // Steps 7 and 8: VOP and VOPX.
        FaultCase{"vop-slow=13", kVop, 13},  // no wait before the read: too late
        FaultCase{"vop-dead=36", kVop, 36}, FaultCase{"stuck-high=40", kVop, 1}, FaultCase{"vopx-dead=25", kVopx, 25},
        FaultCase{"stuck-high=40", kVopx, 7}, FaultCase{"vop-slow=7", kVopx, 0},  // VOPX does not use the VOP switch
        // Step 9: oscillator.
        FaultCase{"osc-dead=2", kOsc, 2}, FaultCase{"osc-dead=3", kOsc, 3}, FaultCase{"osc-dead=18", kOsc, 18},
        FaultCase{"osc-dead=19", kOsc, 19},
        FaultCase{"stuck-low=20", kOsc, 18},  // 0xE2 not all high after the switch-off
        FaultCase{"stuck-low=5", kOsc, 2}, FaultCase{"osc-dead=19,stuck-low=20", kOsc, 18},
        FaultCase{"stuck-low=5,stuck-low=20", kOsc, 2},
        // Faults of one family leave the others' steps alone.
        FaultCase{"vcp-dead=21", kVhh, 0}, FaultCase{"gnd-dead=20", kVcp, 0}, FaultCase{"osc-dead=2", kTtl, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      return test::ParamName(std::string(info.param.step->name) + " " + info.param.options);
    });

TEST(HealthyBox, EveryStepPassesFromTheResetState) {
  LinkFixture fx;
  SimBox box(fx, "");
  for (const SelfTestStep& s : SelfTestSequence) {
    EXPECT_EQ(test::RunStep(s.run, fx.link), 0) << s.name;
    EXPECT_TRUE(box->AllSwitchesOff()) << s.name << " ends with the programmer in its safe state";
  }
  EXPECT_TRUE(box->SafetyViolations().empty());
}

}  // namespace
}  // namespace qz
