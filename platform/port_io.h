// Byte access to PC I/O ports, the way the printer port is driven.
#pragma once
#include <cstdint>

namespace qz {

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t In(uint16_t port) = 0;
  // The short recovery pause between consecutive port accesses.
  virtual void IoPause() = 0;
};

}  // namespace qz
