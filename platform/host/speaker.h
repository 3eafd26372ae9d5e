// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker driven by a timer divisor (frequency 1193182 / divisor Hz).
#pragma once
#include <cstdint>

namespace qz {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void ToneOn(uint16_t divisor) = 0;
  virtual void ToneOff() = 0;
};

class SilentSpeaker : public Speaker {
 public:
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
};

}  // namespace qz
