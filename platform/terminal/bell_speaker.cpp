// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/bell_speaker.h"

#include "platform/terminal/video.h"

namespace qz {

// Adds one pending bell per nonzero divisor, whatever its value; zero adds none.
void BellSpeaker::ToneOn(uint16_t divisor) {
  if (divisor != 0) ++video_.bellsPending;
}

}  // namespace qz
