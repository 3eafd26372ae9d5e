// SPDX-License-Identifier: GPL-2.0-or-later
// The delay calibration against the real monotonic clock.
#include <gtest/gtest.h>

#include "link/delays.h"
#include "platform/monotonic_clock.h"
#include "tests/support/link_fixture.h"

namespace qz {
namespace {

TEST(CalibrationOnTheMonotonicClock, CalibratesToAThousandPassesPerUnit) {
  test::PlatformFixture fx;
  MonotonicClock clock;
  Link link(fx.GatedPort(), clock, fx.speaker);
  EXPECT_EQ(link.CalibrateDelays(), 0);
  EXPECT_EQ(link.Delays.unit1, 1000);
  EXPECT_EQ(link.Delays.unit50, 50000);
  EXPECT_EQ(link.Delays.twentieth, 50);
}

}  // namespace
}  // namespace qz
