// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker on Linux: the pcspkr input event device, else the console's
// KIOCSOUND, else silence (the terminal's bell stands in, bell_speaker.h).
#pragma once
#include <cstdint>

#include "platform/host/speaker.h"

namespace qz {

// Frequency in Hz, to the nearest, that the timer divisor gives (0 for a
// divisor of 0: off).
int ToneHz(uint16_t divisor);

class PcSpeaker : public Speaker {
 public:
  enum class Kind { Silent, InputEvent, Console };

  // Finds a way to sound tones; never fails (silent when there is none).
  PcSpeaker();
  ~PcSpeaker() override;  // tone off, device closed
  PcSpeaker(const PcSpeaker&) = delete;
  PcSpeaker& operator=(const PcSpeaker&) = delete;

  void ToneOn(uint16_t divisor) override;
  void ToneOff() override;
  // Silent when no speaker could be opened (the full screen then rings the terminal's bell instead).
  Kind kind() const { return kind_; }

 private:
  Kind kind_ = Kind::Silent;
  int fd_ = -1;
};

}  // namespace qz
