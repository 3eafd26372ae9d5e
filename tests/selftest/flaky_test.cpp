// SPDX-License-Identifier: GPL-2.0-or-later
// A flaky pin against each step, run again and again as a runner runs it:
// the steps that read the pin fail in about the share of runs asked for,
// once per step, and the same runs fail for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "link/delays.h"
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

struct FlakyCase {
  const char* options;
  Step step;
  int atLeast, atMost;  // failing runs of kRuns
};

constexpr int kRuns = 200;

void PrintTo(const FlakyCase& c, std::ostream* os) {
  *os << c.step->name << " with \"" << c.options << "\": " << c.atLeast << "-" << c.atMost << " of " << kRuns;
}

class FlakyStepTest : public ::testing::TestWithParam<FlakyCase> {
 protected:
  LinkFixture fx;

  // '1' for each run of the step that failed.
  std::string Failures(const FlakyCase& c) {
    SimBox box(fx, c.options);
    std::string failures;
    for (int i = 0; i < kRuns; ++i) {
      fx.link.DelayUnits(200);  // the runner's wait before each caption
      const StepResult r = test::RunStep(c.step->run, fx.link);
      if (r != 0) fx.link.ResetProgrammer();
      failures += r != 0 ? '1' : '0';
    }
    EXPECT_TRUE(box->SafetyViolations().empty());
    return failures;
  }
};

TEST_P(FlakyStepTest, FailsInAboutItsShareOfTheRunsThatReadThePin) {
  const FlakyCase& c = GetParam();
  const std::string failures = Failures(c);
  const auto failed = static_cast<int>(std::count(failures.begin(), failures.end(), '1'));
  EXPECT_GE(failed, c.atLeast) << failures;
  EXPECT_LE(failed, c.atMost) << failures;
  EXPECT_EQ(Failures(c), failures) << "the same runs fail for the same seed";
}

// 25 % of 200 runs is 50; the bounds allow for chance (more than three
// standard deviations). The ground step's two halves count as one step.
INSTANTIATE_TEST_SUITE_P(
    Steps, FlakyStepTest,
    ::testing::Values(FlakyCase{"flaky=20:25:5", kTtl, 28, 72}, FlakyCase{"flaky=20:25:5", kCap, 0, 0},
                      FlakyCase{"flaky=37:25:5", kCap, 28, 72}, FlakyCase{"flaky=20:25:5", kGnd, 28, 72},
                      FlakyCase{"flaky=20:25:5", kVcp, 28, 72}, FlakyCase{"flaky=20:25:5", kVhh, 28, 72},
                      FlakyCase{"flaky=20:25:5", kVhhenc, 28, 72}, FlakyCase{"flaky=20:25:5", kVop, 28, 72},
                      FlakyCase{"flaky=20:25:5", kVopx, 28, 72}, FlakyCase{"flaky=20:25:5", kOsc, 28, 72},
                      FlakyCase{"flaky=12:25:5", kOsc, 0, 0}, FlakyCase{"flaky=20:100", kGnd, kRuns, kRuns},
                      FlakyCase{"flaky=20:0", kTtl, 0, 0}),
    [](const auto& info) { return test::ParamName(std::string(info.param.step->name) + " " + info.param.options); });

}  // namespace
}  // namespace qz
