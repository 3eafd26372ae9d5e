// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc_speaker.h"

#include <gtest/gtest.h>

#include "platform/video.h"

namespace qz {
namespace {

// Checks that a timer divisor turns into a frequency rounded to whole hertz, and that each tone
// with a divisor other than 0 adds one to video.bellsPending, a count that runs on through the
// whole test.
TEST(PcSpeaker, ToneFrequencyIsTheTimerClockOverTheDivisorRounded) {
  struct Case {
    uint16_t divisor;
    int hz;
  };
  // 1193182 / 11932 is about 99.9985, so cutting off the fraction would give 99 where 100 is
  // wanted; divisor 0 must give 0 without dividing.
  for (const Case& c :
       {Case{0, 0}, Case{1, 1193182}, Case{11932, 100}, Case{2983, 400}, Case{1193, 1000}, Case{65535, 18}}) {
    EXPECT_EQ(ToneHz(c.divisor), c.hz) << c.divisor;
  }
}

TEST(BellSpeaker, EachToneRingsTheTerminalBellOnce) {
  VideoMemory video;
  BellSpeaker bell(video);
  bell.ToneOn(11932);
  bell.ToneOff();
  EXPECT_EQ(video.bellsPending, 1);
  for (uint16_t divisor : {2983, 1491, 1193}) {
    bell.ToneOn(divisor);
    bell.ToneOff();
  }
  EXPECT_EQ(video.bellsPending, 4) << "one bell per tone, none for its end";
  bell.ToneOn(0);
  EXPECT_EQ(video.bellsPending, 4) << "a divisor of 0 is no tone";
}

}  // namespace
}  // namespace qz
