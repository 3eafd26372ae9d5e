// The delay calibration against the real monotonic clock.
#include <gtest/gtest.h>

#include "link/delays.h"
#include "platform/monotonic_clock.h"
#include "platform/services.h"
#include "tests/support/fakes.h"

namespace qz {
namespace {

TEST(CalibrationOnTheMonotonicClock, CalibratesToAThousandPassesPerUnit) {
  test::PlatformFixture fx;
  MonotonicClock clock;
  Sys().clock = &clock;
  EXPECT_EQ(CalibrateDelays(), 0);
  EXPECT_EQ(Delays.unit1, 1000);
  EXPECT_EQ(Delays.unit50, 50000);
  EXPECT_EQ(Delays.twentieth, 50);
}

}  // namespace
}  // namespace qz
