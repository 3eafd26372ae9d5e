// The printer port through x86 port I/O instructions, with ioperm.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/port_io.h"
#include "platform/printer_ports.h"

namespace qz {

// The system side of direct port I/O, so that tests can stand in for it.
// OutByte and InByte are also used on the way out and must stay
// async-signal-safe.
class DirectSys {
 public:
  virtual ~DirectSys() = default;
  // ioperm(from, count, 1): 0, or -errno.
  virtual int Grant(uint16_t from, uint16_t count) = 0;
  virtual void OutByte(uint16_t port, uint8_t value) = 0;
  virtual uint8_t InByte(uint16_t port) = 0;
};

// The machine's own port I/O; null where this program has none built in
// (any processor but x86 and x86-64).
DirectSys* RealDirectSys();

class DirectPort : public PortIo {
 public:
  explicit DirectPort(DirectSys& sys);
  ~DirectPort() override;
  DirectPort(const DirectPort&) = delete;
  DirectPort& operator=(const DirectPort&) = delete;

  // Asks for the ports of `base` and for port 0x80 (the I/O pause). Empty
  // when granted, else one line, without line end, with reason and remedy.
  std::string Check(uint16_t base);

  // An address whose ports are refused reads 0xFF and drops writes.
  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  // A write to the unused port 0x80 takes one ISA bus cycle.
  void IoPause() override;

  // Writes the idle control value to every address in use. Async-signal-safe.
  void IdleAll();

 private:
  enum class Access { Untried, Granted, Refused };
  struct Base {
    uint16_t base = 0;
    Access access = Access::Untried;
    int err = 0;
  };

  bool Ready(Base& b);

  DirectSys& sys_;
  PortBaseTable<Base> bases_;
  Access pause_ = Access::Untried;
};

}  // namespace qz
