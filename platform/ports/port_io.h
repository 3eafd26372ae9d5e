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
  // Why the port at `base` cannot be had at all (no port at that address, a
  // device that could not be opened, or one that went away): one line,
  // without line end. Empty when the port is there, whether or not a box
  // answers on it.
  virtual std::string WhyNoPort(uint16_t base) {
    (void)base;
    return {};
  }
  // The device the backend reaches for `base`, as a report names it
  // ("/dev/parport1", "direct:0x378", "sim"); empty when it reaches none.
  virtual std::string DeviceName(uint16_t base) {
    (void)base;
    return {};
  }
  // Why the port at `base`, usable when it was opened, has gone away since
  // (an access to it failed): one line, without line end, naming the device
  // and the cause. Empty while it works. The self-test asks after every
  // step, so that nothing the port gave since is charged to the box.
  virtual std::string WhyLost(uint16_t base) {
    (void)base;
    return {};
  }
};

}  // namespace qz
