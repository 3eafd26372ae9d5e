// SPDX-License-Identifier: GPL-2.0-or-later
// The delay calibration against the real monotonic clock.
#include <gtest/gtest.h>

#include "link/delays.h"
#include "link/link.h"
#include "platform/host/monotonic_clock.h"
#include "tests/support/host_doubles.h"
#include "tests/support/port_doubles.h"

namespace qz {
namespace {

TEST(CalibrationOnTheMonotonicClock, CalibratesToAThousandPassesPerUnit) {
  test::PortDoubles ports;
  test::RecordingSpeaker speaker;
  MonotonicClock clock;
  Link link(ports.GatedPort(), clock, speaker);
  EXPECT_EQ(link.CalibrateDelays(), 0);
  EXPECT_EQ(link.Delays.unit1, 1000);
  EXPECT_EQ(link.Delays.unit50, 50000);
  EXPECT_EQ(link.Delays.twentieth, 50);
}

}  // namespace
}  // namespace qz
