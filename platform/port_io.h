// SPDX-License-Identifier: GPL-2.0-or-later
// Byte access to PC I/O ports, the way the printer port is driven.
#pragma once
#include <cstdint>
#include <string>

namespace qz {

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t In(uint16_t port) = 0;
  // The short recovery pause between consecutive port accesses.
  virtual void IoPause() = 0;
  // Called before an access to `port` is traced and made, so that a backend
  // can set up the port first (its own accesses then come first in the trace).
  virtual void Prepare(uint16_t port) { (void)port; }
  // Why nothing can answer at `base`, when the backend knows it (no port at
  // that address, a port it could not open or that went away): one line,
  // without line end, naming the address, the device and the cause. Empty
  // when the backend knows of no such reason.
  virtual std::string WhyNoAnswer(uint16_t base) {
    (void)base;
    return {};
  }
};

}  // namespace qz
