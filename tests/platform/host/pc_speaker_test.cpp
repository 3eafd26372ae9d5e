// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/pc_speaker.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Checks ToneHz at fixed divisors: 1193182 / 2983 is about 399.99 and must give 400, not 399;
// divisor 0 gives 0.
TEST(PcSpeaker, ToneFrequencyIsTheTimerClockOverTheDivisorRounded) {
  struct Case {
    uint16_t divisor;
    int hz;
  };
  for (const Case& c :
       {Case{0, 0}, Case{1, 1193182}, Case{11932, 100}, Case{2983, 400}, Case{1193, 1000}, Case{65535, 18}}) {
    EXPECT_EQ(ToneHz(c.divisor), c.hz) << c.divisor;
  }
}

}  // namespace
}  // namespace qz
