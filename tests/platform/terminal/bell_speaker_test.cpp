// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/bell_speaker.h"

#include <gtest/gtest.h>

#include "platform/terminal/video.h"

namespace qz {
namespace {

// Rings tones through a speaker bound to the test's own VideoMemory and reads bellsPending
// afterwards. Nothing resets that counter, so the expectations accumulate: one tone, then three
// more, gives 4.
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
