// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/direct_port.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/quote.h"
#include "platform/host/signals.h"
#include "platform/ports/port_lock.h"
#include "platform/ports/printer_ports.h"
#include "platform/ports/trace_format.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QZ_HAVE_PORT_IO 1
#endif

namespace qz {

namespace {

constexpr uint16_t kPausePort = 0x80;
constexpr uint8_t kIdleControl = 0xE4;
// The I/O addresses a port named by "direct:ADDR" may have: above the
// motherboard's own devices, the three registers within 16 bits, and on a
// multiple of 4 as every printer port's data register is.
constexpr unsigned kLowestPort = 0x100;
constexpr unsigned kHighestPort = 0xFFF8;
constexpr unsigned kPortAlign = 4;

#ifdef QZ_HAVE_PORT_IO
class X86DirectSys : public DirectSys {
 public:
  int Grant(uint16_t from, uint16_t count) override {
    const int saved = errno;
    const int rc = ::ioperm(from, count, 1) < 0 ? -errno : 0;
    errno = saved;
    return rc;
  }
  void OutByte(uint16_t port, uint8_t value) override {
    __asm__ __volatile__("outb %0, %1" : : "a"(value), "Nd"(port));
  }
  uint8_t InByte(uint16_t port) override {
    uint8_t value;
    __asm__ __volatile__("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
  }
  int Lock(uint16_t io, std::string* error) override {
    std::string note;
    const int fd = LockPort(io, LockDirectories(), error, &note);
    if (!note.empty()) {
      // The port is locked all the same; the user learns why not where expected.
      const std::string line = "qzcheck: " + note + "\n";
      const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
      (void)written;
    }
    return fd;
  }
  void Unlock(int fd) override { ::close(fd); }
  std::vector<UsbPrinter> UsbPrinters() override { return FindUsbPrinters(""); }
};
#endif

std::atomic<DirectPort*> hookPort{nullptr};

void IdleHook() {
  if (DirectPort* port = hookPort.exchange(nullptr)) port->IdleAll();
}

std::string GrantError(uint16_t from, uint16_t count, int err) {
  char head[64];
  std::snprintf(head, sizeof head, "direct: ioperm for port 0x%X (%u port%s) refused: ", from,
                static_cast<unsigned>(count), count == 1 ? "" : "s");
  std::string line = head;
  line += std::strerror(err);
  switch (err) {
    case EPERM:
    case EACCES:
      return line + "; run qzcheck as root or give it CAP_SYS_RAWIO, or use QZCHECK_PORT=ppdev";
    case ENOSYS:
      return line + "; this kernel has no ioperm, use QZCHECK_PORT=ppdev";
    default:
      return line + "; use QZCHECK_PORT=ppdev";
  }
}

// One I/O address of "direct:ADDR,ADDR2": hexadecimal, 0x optional.
std::optional<uint16_t> ParseAddress(std::string_view text, std::string* why) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  unsigned value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0 || text.size() > 4) {
      *why = QuoteForMessage(text) + " is no hexadecimal I/O address";
      return std::nullopt;
    }
    value = value * 16 + static_cast<unsigned>(digit);
  }
  if (text.empty()) {
    *why = "an address is missing";
    return std::nullopt;
  }
  if (value < kLowestPort || value > kHighestPort) {
    *why =
        PortAddressText(value) + " lies outside " + PortAddressText(kLowestPort) + "-" + PortAddressText(kHighestPort);
    return std::nullopt;
  }
  if (value % kPortAlign != 0) {
    *why = PortAddressText(value) + " is no multiple of 4, as a port's first register is";
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::string CheckDirectArgument(std::string_view argument, bool colon) {
  if (!colon) return {};
  std::string error;
  ParseDirectTarget(argument, &error);
  return error;
}

OpenedPort OpenDirect(const PortOpenRequest& request) {
  std::string error;
  const std::optional<DirectTarget> target =
      request.argument.empty() ? DirectTarget{} : ParseDirectTarget(request.argument, &error);
  if (!target) return OpenedPort{nullptr, error};
  return OpenDirectPort(request.base, RealDirectSys(), *target, request.traceLine);
}

}  // namespace

DirectSys* RealDirectSys() {
#ifdef QZ_HAVE_PORT_IO
  static X86DirectSys sys;
  return &sys;
#else
  return nullptr;
#endif
}

std::optional<DirectTarget> ParseDirectTarget(std::string_view argument, std::string* error) {
  DirectTarget target;
  const size_t comma = argument.find(',');
  std::string why;
  std::optional<uint16_t> io = ParseAddress(argument.substr(0, comma), &why);
  std::optional<uint16_t> high;
  if (io && comma != std::string_view::npos) {
    high = ParseAddress(argument.substr(comma + 1), &why);
    if (high && *high == *io) {
      why = "the second range cannot start at the port itself";
      high.reset();
    }
  }
  if (!io || (comma != std::string_view::npos && !high)) {
    *error = "QZCHECK_PORT=" + QuoteForMessage("direct:" + std::string(argument)) + ": " + why +
             "; direct:ADDR takes the hexadecimal address of the port's data register (direct:0xD010), "
             "direct:ADDR,ADDR2 also the start of a PCI card's second range (direct:0xD010,0xD000)";
    return std::nullopt;
  }
  target.io = io;
  target.high = high;
  return target;
}

const PortBackend& DirectBackend() {
  static constexpr PortBackend kEntry{
      "direct", "direct, direct:ADDR",
      "direct (port I/O through ioperm, as root), direct:ADDR[,ADDR2] (the port at that hexadecimal I/O address, "
      "for every address; ADDR2: a PCI card's second range)",
      CheckDirectArgument, OpenDirect};
  return kEntry;
}

OpenedPort OpenDirectPort(uint16_t base, DirectSys* sys, DirectTarget target,
                          void (*traceLine)(const char* text, size_t size)) {
  OpenedPort opened;
  if (sys == nullptr) {
    opened.error = "direct: port I/O is not built into this program on this architecture; use QZCHECK_PORT=ppdev";
    return opened;
  }
  auto port = std::make_unique<DirectPort>(*sys, target, traceLine);
  opened.error = port->Check(base);
  if (opened.error.empty()) opened.port = std::move(port);
  return opened;
}

DirectPort::DirectPort(DirectSys& sys, DirectTarget target, void (*traceLine)(const char*, size_t))
    : sys_(sys), target_(target), traceLine_(traceLine) {
  for (uint16_t base : kPrinterPortBases) bases_.Add(base);
  hookPort.store(this);
  ArmCleanupHook(IdleHook);
}

DirectPort::~DirectPort() {
  DirectPort* self = this;
  hookPort.compare_exchange_strong(self, nullptr);
  IdleAll();
  for (int i = 0; i < hwCount_; ++i) {
    if (hw_[i].lockFd >= 0) sys_.Unlock(hw_[i].lockFd);
  }
}

DirectPort::Hw* DirectPort::HwOf(Base& b) {
  if (b.hw >= 0) return &hw_[b.hw];
  const uint16_t io = target_.io.value_or(b.base);
  for (int i = 0; i < hwCount_; ++i) {
    if (hw_[i].io == io) {
      b.hw = i;
      return &hw_[i];
    }
  }
  if (hwCount_ == kMaxPorts) return nullptr;
  Hw& hw = hw_[hwCount_];
  hw.io = io;
  // The ECR sits in the port's second range: at base + 0x400 on a
  // motherboard port, where a PCI card's sysfs entry says on a card. At any
  // other address nothing is looked for: the byte there may be another
  // device's.
  if (target_.high) {
    hw.ecr = static_cast<uint16_t>(*target_.high + ecr::kHighOffset);
  } else {
    for (uint16_t standard : kPrinterPortBases) {
      if (io == standard) hw.ecr = static_cast<uint16_t>(io + ecr::kOffset);
    }
  }
  b.hw = hwCount_++;
  return &hw;
}

DirectPort::Hw* DirectPort::Ready(Base& b) {
  Hw* hw = HwOf(b);
  if (hw == nullptr) return nullptr;
  if (hw->access == Access::Untried) Setup(*hw);
  return hw->access == Access::Granted ? hw : nullptr;
}

void DirectPort::Setup(Hw& hw) {
  hw.access = Access::Refused;
  if (const int rc = sys_.Grant(hw.io, 3); rc != 0) {
    hw.error = GrantError(hw.io, 3, -rc);
    return;
  }
  // Locked before the first access, so that a second qzcheck never touches
  // a port the first one drives.
  hw.lockFd = sys_.Lock(hw.io, &hw.error);
  if (hw.lockFd < 0) return;
  hw.access = Access::Granted;
  if (hw.ecr != 0 && sys_.Grant(hw.ecr, 1) == 0) DetectEcr(hw);
}

// An ECP port whose firmware set it to a FIFO mode feeds the data register
// into the FIFO, and the box sees none of the levels the link writes. The
// ECR is recognised by what its public description gives: a FIFO that reads
// empty and not full at rest, a value that is not the control register
// seen again (a port that decodes too few address bits answers there with
// its control register), and a mode write that reads back with the FIFO
// still empty. It is then left in PS/2 mode, and its old value kept for the
// way out.
void DirectPort::DetectEcr(Hw& hw) {
  const uint8_t before = TracedIn(hw.ecr);
  if ((before & ecr::kFifoBits) != ecr::kFifoEmpty) return;
  if (before == TracedIn(static_cast<uint16_t>(hw.io + 2))) return;
  TracedOut(hw.ecr, ecr::kPs2Mode);
  if (TracedIn(hw.ecr) != (ecr::kPs2Mode | ecr::kFifoEmpty)) {
    TracedOut(hw.ecr, before);  // no ECR: what was there goes back
    return;
  }
  hw.ecrSaved = before;
  hw.ecrFound = true;
}

uint8_t DirectPort::TracedIn(uint16_t port) {
  const uint8_t value = sys_.InByte(port);
  if (traceLine_ != nullptr) {
    char line[kTracePortLineSize];
    traceLine_(line, FormatTracePortLine(line, true, port, value));
  }
  return value;
}

// The port first, its line after: no reader of the trace holds up the write.
void DirectPort::TracedOut(uint16_t port, uint8_t value) {
  sys_.OutByte(port, value);
  if (traceLine_ != nullptr) {
    char line[kTracePortLineSize];
    traceLine_(line, FormatTracePortLine(line, false, port, value));
  }
}

std::string DirectPort::Check(uint16_t base) {
  if (pause_ == Access::Untried) {
    const int rc = sys_.Grant(kPausePort, 1);
    pause_ = rc == 0 ? Access::Granted : Access::Refused;
    if (rc != 0) return GrantError(kPausePort, 1, -rc);
  }
  Base* b = bases_.Add(base);
  if (b == nullptr) return "direct: too many printer-port addresses";
  Hw* hw = HwOf(*b);
  if (hw == nullptr) return "direct: too many printer ports";
  if (Ready(*b) == nullptr) return hw->error;
  return {};
}

void DirectPort::Prepare(uint16_t port) {
  if (Base* b = bases_.Find(port)) Ready(*b);
}

void DirectPort::Out(uint16_t port, uint8_t value) {
  uint16_t offset = 0;
  Base* b = bases_.Find(port, &offset);
  if (b == nullptr) return;
  if (const Hw* hw = Ready(*b)) sys_.OutByte(static_cast<uint16_t>(hw->io + offset), value);
}

uint8_t DirectPort::In(uint16_t port) {
  uint16_t offset = 0;
  Base* b = bases_.Find(port, &offset);
  if (b == nullptr) return 0xFF;
  const Hw* hw = Ready(*b);
  return hw == nullptr ? 0xFF : sys_.InByte(static_cast<uint16_t>(hw->io + offset));
}

void DirectPort::IoPause() {
  if (pause_ == Access::Untried) pause_ = sys_.Grant(kPausePort, 1) == 0 ? Access::Granted : Access::Refused;
  if (pause_ == Access::Granted) sys_.OutByte(kPausePort, 0);
}

std::string DirectPort::WhyNoPort(uint16_t base) {
  if (Base* b = bases_.Add(base)) {
    if (const Hw* hw = HwOf(*b); hw != nullptr && hw->access == Access::Refused) return hw->error;
  }
  return {};
}

std::string DirectPort::DeviceName(uint16_t base) {
  Base* b = bases_.Add(base);
  const Hw* hw = b != nullptr ? HwOf(*b) : nullptr;
  return hw != nullptr ? "direct:" + PortAddressText(hw->io) : std::string();
}

std::string DirectPort::WhyNoAnswer(uint16_t base) {
  const std::string why = WhyNoPort(base);
  const std::string usb = UsbPrinterNote(sys_.UsbPrinters());
  if (usb.empty() || why.empty()) return why + usb;
  return why + "; " + usb;
}

void DirectPort::IdleAll() {
  for (int i = 0; i < hwCount_; ++i) {
    Hw& hw = hw_[i];
    if (hw.access != Access::Granted) continue;
    // Traced as every access is: on the way out this comes after the run's
    // own last write, before the trace's final flush.
    TracedOut(static_cast<uint16_t>(hw.io + 2), kIdleControl);
    if (hw.ecrFound && !hw.ecrRestored) {
      hw.ecrRestored = true;
      TracedOut(hw.ecr, hw.ecrSaved);
    }
  }
}

}  // namespace qz
