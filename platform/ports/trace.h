// SPDX-License-Identifier: GPL-2.0-or-later
// Receiver of the port trace: every port access and every wait, in order.
#pragma once
#include <cstdint>

namespace qz {

class Trace {
 public:
  virtual ~Trace() = default;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual void In(uint16_t port, uint8_t value) = 0;
  virtual void Delay(int units) = 0;
  virtual void DelayLong() = 0;
  virtual void DelayShort() = 0;
  virtual void Tone(uint16_t divisor) = 0;
};

}  // namespace qz
