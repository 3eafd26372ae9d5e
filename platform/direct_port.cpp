/*
 * Drives printer ports with x86 port instructions, asking the kernel for access to each address
 * the first time it is needed. Check asks early and turns a refusal into a message, while Out, In
 * and IoPause ask on first use and quietly do without when refused. Each answer is remembered, so
 * later accesses make no further request. A process-wide pointer to the latest port lets the
 * cleanup hook put the granted addresses in their idle state on the way out.
 */
#include "platform/direct_port.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/printer_ports.h"
#include "platform/signals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QZ_HAVE_PORT_IO 1
#endif

namespace qz {

namespace {

constexpr uint16_t kPausePort = 0x80;
constexpr uint8_t kIdleControl = 0xE4;

#ifdef QZ_HAVE_PORT_IO
class X86DirectSys : public DirectSys {
 public:
  int Grant(uint16_t from, uint16_t count) override {
    // errno is put back after the call, so the result travels in the return value alone.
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
};
#endif

std::atomic<DirectPort*> hookPort{nullptr};

void IdleHook() {
  // The exchange takes the pointer out, so a second run of the hook finds null and writes nothing.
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

}  // namespace

DirectSys* RealDirectSys() {
#ifdef QZ_HAVE_PORT_IO
  static X86DirectSys sys;
  return &sys;
#else
  return nullptr;
#endif
}

DirectPort::DirectPort(DirectSys& sys) : sys_(sys) {
  for (uint16_t base : kPrinterPortBases) bases_.Add(base);
  // Stored before the hook is armed, so that the hook finds this port from the start.
  hookPort.store(this);
  ArmCleanupHook(IdleHook);
}

DirectPort::~DirectPort() {
  DirectPort* self = this;
  // Clears the pointer if it still names this object; a port constructed later keeps its
  // registration.
  hookPort.compare_exchange_strong(self, nullptr);
}

bool DirectPort::Ready(Base& b) {
  if (b.access == Access::Untried) {
    const int rc = sys_.Grant(b.base, 3);
    b.access = rc == 0 ? Access::Granted : Access::Refused;
    // Grant returns a negated errno, so -EPERM is kept as EPERM for GrantError; after a grant this
    // is 0.
    b.err = -rc;
  }
  return b.access == Access::Granted;
}

std::string DirectPort::Check(uint16_t base) {
  if (pause_ == Access::Untried) {
    const int rc = sys_.Grant(kPausePort, 1);
    pause_ = rc == 0 ? Access::Granted : Access::Refused;
    if (rc != 0) return GrantError(kPausePort, 1, -rc);
  }
  Base* b = bases_.Add(base);
  if (b == nullptr) return "direct: too many printer-port addresses";
  if (!Ready(*b)) return GrantError(b->base, 3, b->err);
  return {};
}

void DirectPort::Out(uint16_t port, uint8_t value) {
  Base* b = bases_.Find(port);
  if (b != nullptr && Ready(*b)) sys_.OutByte(port, value);
}

uint8_t DirectPort::In(uint16_t port) {
  Base* b = bases_.Find(port);
  // An address that is unknown or refused reads as all ones, without touching the hardware.
  if (b == nullptr || !Ready(*b)) return 0xFF;
  return sys_.InByte(port);
}

void DirectPort::IoPause() {
  if (pause_ == Access::Untried) pause_ = sys_.Grant(kPausePort, 1) == 0 ? Access::Granted : Access::Refused;
  if (pause_ == Access::Granted) sys_.OutByte(kPausePort, 0);
}

void DirectPort::IdleAll() {
  for (const Base& b : bases_) {
    // Tests the remembered answer instead of calling Ready, so no access is requested on the way
    // out; base 0x378 gets its idle byte at 0x37A.
    if (b.access == Access::Granted) sys_.OutByte(static_cast<uint16_t>(b.base + 2), kIdleControl);
  }
}

}  // namespace qz
