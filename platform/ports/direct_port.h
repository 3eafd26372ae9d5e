// SPDX-License-Identifier: GPL-2.0-or-later
// The printer port through x86 port I/O instructions, with ioperm.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/port_backend.h"
#include "platform/ports/port_io.h"
#include "platform/ports/printer_ports.h"
#include "platform/ports/usb_printers.h"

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
  // Takes the advisory lock of the port at `io` for the run (see
  // platform/ports/port_lock.h): a descriptor to give back with Unlock, or -1 with
  // one line, without line end, in *error.
  virtual int Lock(uint16_t io, std::string* error) = 0;
  virtual void Unlock(int fd) = 0;
  // The USB printer cables of the machine.
  virtual std::vector<UsbPrinter> UsbPrinters() { return {}; }
};

// The machine's own port I/O; null where this program has none built in
// (any processor but x86 and x86-64).
DirectSys* RealDirectSys();

// The port "direct:ADDR[,ADDR2]" names: its data register for every
// address, and where a PCI card's second range starts (its extended control
// register is the third byte there). Neither: the port at each address.
struct DirectTarget {
  std::optional<uint16_t> io;
  std::optional<uint16_t> high;
};

// What follows "direct:" (ADDR or ADDR,ADDR2); on error nothing, and one
// line, without line end, in *error.
std::optional<DirectTarget> ParseDirectTarget(std::string_view argument, std::string* error);

// The direct backend's table entry: "direct" and "direct:ADDR[,ADDR2]".
const PortBackend& DirectBackend();
// Direct port I/O through `sys` (null: none built in), checked at `base`.
OpenedPort OpenDirectPort(uint16_t base, DirectSys* sys, DirectTarget target = {},
                          void (*traceLine)(const char* text, size_t size) = nullptr);

// The extended control register of an ECP port, at base + 0x402 on a
// motherboard port: bits 7-5 the mode, bit 1 FIFO full, bit 0 FIFO empty.
namespace ecr {
inline constexpr uint16_t kOffset = 0x402;  // from the data register of an ISA port
inline constexpr uint16_t kHighOffset = 2;  // from the start of the second range
inline constexpr uint8_t kModeMask = 0xE0;
inline constexpr uint8_t kFifoBits = 0x03;
inline constexpr uint8_t kFifoEmpty = 0x01;
// PS/2 (bidirectional byte) mode, its error and service interrupts off: the
// data lines follow the data register, and control bit 5 releases them.
inline constexpr uint8_t kPs2Mode = 0x34;
}  // namespace ecr

class DirectPort : public PortIo {
 public:
  // `traceLine` (may be null) gets a trace line for each access the backend
  // makes of its own: those of the extended control register.
  explicit DirectPort(DirectSys& sys, DirectTarget target = {},
                      void (*traceLine)(const char* text, size_t size) = nullptr);
  ~DirectPort() override;  // idles every port in use and puts its mode back
  DirectPort(const DirectPort&) = delete;
  DirectPort& operator=(const DirectPort&) = delete;

  // Takes the port serving `base` now: port 0x80 (the I/O pause) and the
  // port's registers granted, its lock held, an ECP port put into PS/2 mode.
  // Empty when it is usable, else one line, without line end, with reason
  // and remedy.
  std::string Check(uint16_t base);

  // Sets up the port of an address on its first use, before the gate traces
  // the access.
  void Prepare(uint16_t port) override;
  // An address whose port is refused reads 0xFF and drops writes.
  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  // A write to the unused port 0x80 takes one ISA bus cycle.
  void IoPause() override;
  // A port refused after start-up (its lock held by another qzcheck, say);
  // and the USB printer cables, which cannot be the port.
  std::string WhyNoAnswer(uint16_t base) override;
  // The port refused (its grant or its lock), as WhyNoAnswer names it.
  std::string WhyNoPort(uint16_t base) override;
  // "direct:0x378": the I/O address of the data register that serves `base`.
  std::string DeviceName(uint16_t base) override;

  // Writes the idle control value to every port in use, then puts back the
  // mode an ECP port had. Async-signal-safe.
  void IdleAll();

 private:
  enum class Access { Untried, Granted, Refused };
  static constexpr int kMaxPorts = 8;
  struct Hw {
    uint16_t io = 0;
    uint16_t ecr = 0;  // 0: none to look for
    Access access = Access::Untried;
    std::string error;  // why it was refused
    int lockFd = -1;
    bool ecrFound = false;     // an ECR answered and was put into PS/2 mode
    uint8_t ecrSaved = 0;      // its value before
    bool ecrRestored = false;  // put back on the way out
  };
  struct Base {
    uint16_t base = 0;
    int hw = -1;
  };

  Hw* HwOf(Base& b);
  Hw* Ready(Base& b);
  void Setup(Hw& hw);
  void DetectEcr(Hw& hw);
  uint8_t TracedIn(uint16_t port);
  void TracedOut(uint16_t port, uint8_t value);

  DirectSys& sys_;
  DirectTarget target_;
  void (*traceLine_)(const char*, size_t);
  PortBaseTable<Base> bases_;
  std::array<Hw, kMaxPorts> hw_;
  int hwCount_ = 0;
  Access pause_ = Access::Untried;
};

}  // namespace qz
