// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's bell as the speaker, for when the PC speaker cannot sound.
#pragma once
#include <cstdint>

#include "platform/host/speaker.h"

namespace qz {

class VideoMemory;

// Tones as the terminal's bell, for when no speaker can be opened: each tone
// rings it once (the terminal sends it with its next update), so that a
// failure beeps or flashes in a terminal emulator too.
class BellSpeaker : public Speaker {
 public:
  explicit BellSpeaker(VideoMemory& video) : video_(video) {}
  void ToneOn(uint16_t divisor) override;
  void ToneOff() override {}

 private:
  VideoMemory& video_;
};

}  // namespace qz
