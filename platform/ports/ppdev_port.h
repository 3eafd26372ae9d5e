// SPDX-License-Identifier: GPL-2.0-or-later
// The printer port through Linux ppdev (/dev/parportN).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/port_backend.h"
#include "platform/ports/port_io.h"
#include "platform/ports/printer_ports.h"
#include "platform/ports/usb_printers.h"

namespace qz {

// The system calls of the ppdev backend, so that tests can stand in for the
// kernel. Ioctl and Close are also used by the clean-up on the way out and
// must stay async-signal-safe.
class PpdevSys {
 public:
  virtual ~PpdevSys() = default;
  // open(O_RDWR): a descriptor, or -errno.
  virtual int Open(const std::string& path) = 0;
  // 0, or -errno.
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void Close(int fd) = 0;
  // The whole content of a (proc) file; nothing when it cannot be read.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  // The devices the kernel lists as registered on parport N (lp, ppdev0, ...).
  virtual std::vector<std::string> Holders(int n) {
    (void)n;
    return {};
  }
  // The USB printer cables of the machine.
  virtual std::vector<UsbPrinter> UsbPrinters() { return {}; }
};

PpdevSys& RealPpdevSys();

// The ppdev backend's table entry: "ppdev", the port at each address, and
// "ppdev:NODE", that node for every address.
const PortBackend& PpdevBackend();
// The ppdev backend (`node` empty: by address), checked at `base`, the
// address selected at start-up.
OpenedPort OpenPpdevPort(const std::string& node, uint16_t base, PpdevSys& sys = RealPpdevSys());

// The /proc entry that gives the I/O address of parport N.
std::string ParportBaseAddrPath(int n);

class PpdevPort : public PortIo {
 public:
  // With `node` empty, the port at an address is the /dev/parportN whose
  // proc entry gives that address; otherwise `node` serves every address.
  explicit PpdevPort(PpdevSys& sys, std::string node = {});
  ~PpdevPort() override;  // idles, releases and closes every port it claimed
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  // Opens the port serving `base` now. Empty when it is usable, or when no
  // port exists there at all (an empty bus); otherwise one line, without line
  // end, naming the device, the reason and the remedy.
  std::string Check(uint16_t base);

  // Ports are reached at base (data), base + 1 (status) and base + 2
  // (control) of the printer-port addresses; anywhere else, and at an address
  // without a usable port, reads give 0xFF and writes are dropped. A read
  // that fails gives 0xFF.
  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  // Each ioctl takes longer than an ISA bus cycle: no extra pause needed.
  void IoPause() override {}
  // No port listed at `base`, a node that could not be opened, or one whose
  // access failed; and the USB printer cables, which cannot be the port.
  std::string WhyNoAnswer(uint16_t base) override;
  // No port listed at `base`, a node that could not be opened, or one whose access failed.
  std::string WhyNoPort(uint16_t base) override;
  // The node that serves `base` ("/dev/parport0"); empty when none does.
  std::string DeviceName(uint16_t base) override;
  // A node whose access (an ioctl) failed: the file went away (its driver,
  // or the program serving it, ended).
  std::string WhyLost(uint16_t base) override;

  // Leaves every claimed port idle (control 0x04, data lines released where
  // the port can), then releases and closes it. Async-signal-safe.
  void ReleaseAll();

 private:
  static constexpr int kMaxNodes = 8;
  static constexpr int kNoNode = -1;

  struct Node {
    std::string path;
    int fd = -1;
    bool tristate = false;  // the data lines can be released
    bool released = false;  // the data lines are released now
    bool tried = false;
    bool lost = false;      // an access failed: the port went away, it reads as an empty bus
    int lostErr = 0;        // errno of the first that failed
    bool lostRead = false;  // that one was a read
    std::string error;      // why it could not be opened
  };
  struct Base {
    uint16_t base = 0;
    bool resolved = false;
    int node = kNoNode;  // kNoNode: no port at this address
  };

  void Resolve(Base& b);
  int NodeIndex(const std::string& path);
  Node* Usable(Base& b);
  void OpenNode(Node& n, uint16_t base);
  void WriteControl(Node& n, uint8_t value);
  void MarkLost(Node& n, int err, bool read = false);
  std::string DeviceText(const Node& n, uint16_t base) const;

  PpdevSys& sys_;
  std::string named_;
  std::array<Node, kMaxNodes> nodes_;
  int nodeCount_ = 0;
  PortBaseTable<Base> bases_;
};

}  // namespace qz
