// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/ppdev_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/host/mount_table.h"
#include "platform/host/quote.h"
#include "platform/host/signals.h"
#include "platform/ports/parport_list.h"
#include "platform/ports/printer_ports.h"

namespace qz {

namespace {

// Serves port reads and writes at the printer-port addresses through ioctls on /dev/parportN
// nodes. An access finds its address entry, resolves that to a node once, and opens and claims the
// node on first use; Check makes this happen at start-up. Failures are kept in the node, where
// later accesses see an empty bus and the Why methods turn them into messages. System calls go
// through PpdevSys, and one atomic pointer lets the clean-up hook reach the port created last, to
// idle and release it on the way out.
constexpr int kMaxParports = 16;
constexpr uint8_t kDataInputBit = 0x20;

class LinuxPpdevSys : public PpdevSys {
 public:
  int Open(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
  }
  // The result is taken from errno before the old value is put back, so a clean-up in a signal
  // handler leaves the interrupted code's errno as it was.
  int Ioctl(int fd, unsigned long request, void* arg) override {
    const int saved = errno;
    const int rc = ::ioctl(fd, request, arg) < 0 ? -errno : 0;
    errno = saved;
    return rc;
  }
  void Close(int fd) override { ::close(fd); }
  std::optional<std::string> ReadFile(const std::string& path) override {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Holders(int n) override { return ParportHolders("", n); }
  std::vector<UsbPrinter> UsbPrinters() override { return FindUsbPrinters(""); }
};

// The port whose claim the clean-up hook gives up on the way out.
std::atomic<PpdevPort*> hookPort{nullptr};

// The exchange empties the pointer first, so a hook that runs again finds nothing to release.
void ReleaseHook() {
  if (PpdevPort* port = hookPort.exchange(nullptr)) port->ReleaseAll();
}

// The first decimal number of a base-addr line ("888\t1912\n").
std::optional<long> FirstNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long value = 0;
  size_t digits = 0;
  // At most nine digits are read, so the value cannot overflow a long. "888\t1912\n" stops at the
  // tab and gives 888, which is 0x378.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9; ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// The parport number N of a node named "/dev/parportN"; nothing for another name.
std::optional<int> ParportNumber(const std::string& path) {
  constexpr std::string_view kPrefix = "/dev/parport";
  if (path.size() <= kPrefix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  int n = 0;
  for (size_t i = kPrefix.size(); i < path.size(); ++i) {
    // The bound is tested before the next digit is added, so n stays at 10009 or less and cannot
    // overflow. "/dev/parport12" gives 12, while "/dev/parport1a" is no parport name.
    if (path[i] < '0' || path[i] > '9' || n > 1000) return std::nullopt;
    n = n * 10 + (path[i] - '0');
  }
  return n;
}

bool AnyStartsWith(const std::vector<std::string>& names, std::string_view prefix) {
  for (const std::string& name : names) {
    // rfind from position 0 can match only at the start, so this is a prefix test: "ppdev0"
    // matches "ppdev" but not "lp".
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::string QuotedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + QuoteForMessage(name);
  return out;
}

// An exclusive claim of a port the kernel lists fails with ENXIO when another
// device is registered on it: lp, which is the usual one, another program's
// ppdev claim (a second qzcheck), or some other driver.
std::string HeldText(const std::string& node, const std::vector<std::string>& holders, int err) {
  const std::string reason = std::string(" (") + std::strerror(err) + ")";
  // An empty list gets the lp text too, as the usual case. lp is looked for before ppdev, so with
  // both registered the advice is about lp.
  if (holders.empty() || AnyStartsWith(holders, "lp")) {
    return "port held by another driver, usually lp" + reason +
           "; free it: sudo rmmod lp, or blacklist lp in "
           "/etc/modprobe.d";
  }
  if (AnyStartsWith(holders, "ppdev")) {
    return "port held by " + QuotedNames(holders) +
           ", another program's claim through ppdev, a second qzcheck perhaps" + reason +
           "; end that program first (fuser -v " + node + " names it)";
  }
  return "port held by the driver " + QuotedNames(holders) + reason + "; unload it or end the program that uses it";
}

std::string OpenError(const std::string& device, const char* step, int err, bool portListed, const std::string& node,
                      const std::vector<std::string>& holders) {
  const std::string head = "ppdev: " + device + ": ";
  switch (err) {
    case ENOENT:
      return head + "no such device node; load the ppdev driver: sudo modprobe ppdev";
    case EACCES:
    case EPERM:
      return head + "permission denied; add your user to group lp: sudo usermod -aG lp $USER, then log in again";
    case EBUSY:
      return head + "port busy; the lp driver holds the port: sudo rmmod lp";
    case ENXIO:
    case ENODEV:
      // ENXIO or ENODEV means a held port only when the claim failed on a port the kernel lists.
      // From any other step, or for an unlisted port, it is reported as a node with no port behind
      // it.
      if (std::strcmp(step, "PPCLAIM") == 0 && portListed) return head + HeldText(node, holders, err);
      return head + "no parallel port behind this node (" + std::strerror(err) +
             "); name another /dev/parportN or check the parport drivers";
    default:
      return head + step + " failed: " + std::strerror(err);
  }
}

}  // namespace

PpdevSys& RealPpdevSys() {
  // Every PpdevPort keeps a reference to its PpdevSys, so the object must outlive them; a
  // function-local static is made at first use and stays until the program exits.
  static LinuxPpdevSys sys;
  return sys;
}

std::string ParportBaseAddrPath(int n) { return "/proc/sys/dev/parport/parport" + std::to_string(n) + "/base-addr"; }

PpdevPort::PpdevPort(PpdevSys& sys, std::string node) : sys_(sys), named_(std::move(node)) {
  // In and Out only find addresses already in the table, so the three standard ones are entered up
  // front. Nothing is opened yet.
  for (uint16_t base : kPrinterPortBases) bases_.Add(base);
  // Stored before the hook is armed, so that the hook finds this port from its first run on. A
  // later PpdevPort takes the place over.
  hookPort.store(this);
  ArmCleanupHook(ReleaseHook);
}

PpdevPort::~PpdevPort() {
  PpdevPort* self = this;
  // Clears the hook only while it still points here; a port created later keeps its registration.
  // The exchange overwrites its first argument on failure, hence the local copy of this.
  hookPort.compare_exchange_strong(self, nullptr);
  ReleaseAll();
}

// Addresses that share a path share one slot, and so one descriptor and one claim: with a named
// node, 0x3BC, 0x378 and 0x278 all get the same index. A full table gives kNoNode, which callers
// treat as no port.
int PpdevPort::NodeIndex(const std::string& path) {
  for (int i = 0; i < nodeCount_; ++i) {
    if (nodes_[i].path == path) return i;
  }
  if (nodeCount_ == kMaxNodes) return kNoNode;
  nodes_[nodeCount_].path = path;
  return nodeCount_++;
}

void PpdevPort::Resolve(Base& b) {
  if (b.resolved) return;
  // Set before the search, so that an address without a port is not searched for again at each
  // access.
  b.resolved = true;
  if (!named_.empty()) {
    b.node = NodeIndex(named_);
    return;
  }
  // Tries parport0 to parport15 and takes the first whose base-addr equals the address: for base
  // 0x378 an entry starting with 888 matches. Numbers may have gaps, so a missing entry does not
  // end the search. Without a match the node stays kNoNode.
  for (int n = 0; n < kMaxParports; ++n) {
    const std::optional<std::string> text = sys_.ReadFile(ParportBaseAddrPath(n));
    if (!text) continue;
    const std::optional<long> addr = FirstNumber(*text);
    if (addr && *addr == b.base) {
      b.node = NodeIndex("/dev/parport" + std::to_string(n));
      return;
    }
  }
}

void PpdevPort::OpenNode(Node& n, uint16_t base) {
  // Set first, so that a failed open is not repeated at every port access; its text stays in
  // n.error for WhyNoPort and Check.
  n.tried = true;
  const std::string device = DeviceText(n, base);
  // Found through its proc entry, or a named node whose parport has one.
  const std::optional<int> number = ParportNumber(n.path);
  const bool listed = named_.empty() || (number && sys_.ReadFile(ParportBaseAddrPath(*number)).has_value());
  const auto error = [&](const char* step, int err) {
    // A node outside /dev (qzbox's file) has no proc entry that could tell a
    // claim held by another program from a missing port.
    if (!number && err == ENXIO && std::strcmp(step, "PPCLAIM") == 0) {
      return "ppdev: " + device +
             ": port held by another program's claim, a second qzcheck perhaps, or no parallel port behind this "
             "node (" +
             std::strerror(err) + "); end that program first (fuser -v " + n.path +
             " names it), or name another /dev/parportN";
    }
    // A node under a FUSE mount whose server has gone (a killed qzbox's).
    if (err == ENOTCONN || err == ECONNABORTED) {
      std::error_code ec;
      // The path is made absolute and freed of dot parts, so that a relative node name can be
      // compared with mount points.
      const std::string path = std::filesystem::absolute(n.path, ec).lexically_normal().string();
      const std::optional<Mount> mount = MountHolding(sys_.ReadFile(kMountTablePath).value_or(""), path);
      if (mount && IsFuseMount(mount->fsType)) {
        return "ppdev: " + device + ": " + step + " failed: " + std::strerror(err) + "; " +
               DeadMountText(mount->point, mount->fsType);
      }
    }
    const std::vector<std::string> holders = number ? sys_.Holders(*number) : std::vector<std::string>{};
    return OpenError(device, step, err, listed, n.path, holders);
  };
  const int fd = sys_.Open(n.path);
  if (fd < 0) {
    n.error = error("open", -fd);
    return;
  }
  // ppdev takes the exclusive flag only before the claim, since the claim is what registers the
  // device. A failure in either step closes the descriptor and leaves n.fd at -1.
  int rc = sys_.Ioctl(fd, PPEXCL, nullptr);
  if (rc != 0) {
    n.error = error("PPEXCL", -rc);
    sys_.Close(fd);
    return;
  }
  rc = sys_.Ioctl(fd, PPCLAIM, nullptr);
  if (rc != 0) {
    n.error = error("PPCLAIM", -rc);
    sys_.Close(fd);
    return;
  }
  // Without the mode list the data lines stay driven, which every port can.
  unsigned int modes = 0;
  n.tristate = sys_.Ioctl(fd, PPGETMODES, &modes) == 0 && (modes & PARPORT_MODE_TRISTATE) != 0;
  n.released = false;
  // Stored only once the claim holds and the mode is known: Usable and ReleaseAll both take a
  // negative fd as a node with nothing claimed.
  n.fd = fd;
}

// The gate for every access: resolves the address, opens its node the first time, then gives the
// node or null. A lost node keeps its descriptor, so ReleaseAll can still close it. After
// ReleaseAll the node is still marked as tried, so it is not opened again.
PpdevPort::Node* PpdevPort::Usable(Base& b) {
  Resolve(b);
  if (b.node == kNoNode) return nullptr;
  Node& n = nodes_[b.node];
  if (!n.tried) OpenNode(n, b.base);
  return n.fd >= 0 && !n.lost ? &n : nullptr;
}

std::string PpdevPort::DeviceText(const Node& n, uint16_t base) const {
  return named_.empty() ? n.path + " (printer port " + PortAddressText(base) + ")" : n.path;
}

std::string PpdevPort::WhyNoAnswer(uint16_t base) {
  const std::string why = WhyNoPort(base);
  const std::string usb = UsbPrinterNote(sys_.UsbPrinters());
  // With one part empty the other stands alone; the separator is only for two.
  if (usb.empty() || why.empty()) return why + usb;
  return why + "; " + usb;
}

std::string PpdevPort::DeviceName(uint16_t base) {
  Base* b = bases_.Add(base);
  if (b == nullptr) return {};
  Resolve(*b);
  return b->node == kNoNode ? std::string() : nodes_[b->node].path;
}

std::string PpdevPort::WhyNoPort(uint16_t base) {
  Base* b = bases_.Add(base);
  if (b == nullptr) return {};
  Resolve(*b);
  if (b->node == kNoNode) {
    return "ppdev: no /dev/parportN at " + PortAddressText(base) +
           ": the kernel lists no parallel port at this address (qzcheck --list-ports shows the ports it knows)";
  }
  Node& n = nodes_[b->node];
  // Nothing has been attempted on this node, so there is no failure to tell; asking for the reason
  // does not open it.
  if (!n.tried) return {};
  if (n.fd < 0) return n.error;
  if (n.lost) {
    return "ppdev: " + DeviceText(n, base) + ": the port went away, " + (n.lostRead ? "a read of" : "a write to") +
           " it failed (" + std::strerror(n.lostErr) + ")";
  }
  return {};
}

std::string PpdevPort::WhyLost(uint16_t base) {
  Base* b = bases_.Add(base);
  // An unresolved address cannot have lost its port, so this answers without searching the proc
  // entries.
  if (b == nullptr || !b->resolved || b->node == kNoNode || !nodes_[b->node].lost) return {};
  return WhyNoPort(base);
}

std::string PpdevPort::Check(uint16_t base) {
  Base* b = bases_.Add(base);
  if (b == nullptr) return "ppdev: too many printer-port addresses";
  // Usable has to be called first, because it fills in b->node. No node at the address counts as
  // an empty bus, not an error.
  if (Usable(*b) != nullptr || b->node == kNoNode) return {};
  return nodes_[b->node].error;
}

void PpdevPort::MarkLost(Node& n, int err, bool read) {
  // Only the first failure is recorded, so the message names what made the port go away and not a
  // later consequence.
  if (!n.lost) {
    n.lostErr = err;
    n.lostRead = read;
  }
  n.lost = true;
}

void PpdevPort::WriteControl(Node& n, uint8_t value) {
  const bool input = (value & kDataInputBit) != 0;
  if (!input && n.released) {
    int forward = 0;
    if (sys_.Ioctl(n.fd, PPDATADIR, &forward) == 0) n.released = false;
  }
  // ppdev takes the four line bits only; direction goes through PPDATADIR.
  unsigned char lines = value & 0x0F;
  if (const int rc = sys_.Ioctl(n.fd, PPWCONTROL, &lines); rc != 0) {
    MarkLost(n, -rc);
    return;
  }
  if (input && n.tristate && !n.released) {
    int reverse = 1;
    if (sys_.Ioctl(n.fd, PPDATADIR, &reverse) == 0) n.released = true;
  }
}

void PpdevPort::Out(uint16_t port, uint8_t value) {
  uint16_t offset = 0;
  Base* b = bases_.Find(port, &offset);
  if (b == nullptr) return;
  Node* n = Usable(*b);
  if (n == nullptr) return;
  // Offset 1 is the status register, and a write to it is dropped.
  if (offset == 0) {
    unsigned char data = value;
    if (const int rc = sys_.Ioctl(n->fd, PPWDATA, &data); rc != 0) MarkLost(*n, -rc);
  } else if (offset == 2) {
    WriteControl(*n, value);
  }
}

uint8_t PpdevPort::In(uint16_t port) {
  uint16_t offset = 0;
  Base* b = bases_.Find(port, &offset);
  if (b == nullptr) return 0xFF;
  Node* n = Usable(*b);
  if (n == nullptr) return 0xFF;
  // Indexed by the register offset, which Find keeps within 0 to 2: port 0x379 has offset 1 and
  // reads the status.
  static constexpr unsigned long kRead[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
  unsigned char value = 0xFF;
  if (const int rc = sys_.Ioctl(n->fd, kRead[offset], &value); rc != 0) {
    MarkLost(*n, -rc, true);
    return 0xFF;
  }
  return value;
}

void PpdevPort::ReleaseAll() {
  for (int i = 0; i < nodeCount_; ++i) {
    Node& n = nodes_[i];
    if (n.fd < 0) continue;
    const int fd = n.fd;
    // Cleared before the ioctls, so that a second call, such as the destructor's after the hook,
    // skips this node and does not close the descriptor twice.
    n.fd = -1;
    unsigned char idle = 0x04;
    // Idling and releasing the data lines need the claim, so both come before PPRELEASE. Results
    // are ignored: a failed step must not keep the rest from being done.
    sys_.Ioctl(fd, PPWCONTROL, &idle);
    if (n.tristate) {
      int reverse = 1;
      sys_.Ioctl(fd, PPDATADIR, &reverse);
    }
    sys_.Ioctl(fd, PPRELEASE, nullptr);
    sys_.Close(fd);
  }
}

namespace {

std::string CheckPpdevArgument(std::string_view node, bool colon) {
  // The node is empty for both "ppdev" and "ppdev:"; only the colon tells them apart, and only the
  // second is refused.
  if (colon && node.empty()) return "QZCHECK_PORT=ppdev: names no device node (ppdev:/dev/parportN)";
  return {};
}

OpenedPort OpenPpdev(const PortOpenRequest& request) { return OpenPpdevPort(request.argument, request.base); }

}  // namespace

const PortBackend& PpdevBackend() {
  static constexpr PortBackend kEntry{
      "ppdev", "ppdev, ppdev:/dev/parportN",
      "ppdev (the default: the /dev/parportN at the address), ppdev:/dev/parportN (that node for every address)",
      CheckPpdevArgument, OpenPpdev};
  return kEntry;
}

OpenedPort OpenPpdevPort(const std::string& node, uint16_t base, PpdevSys& sys) {
  auto port = std::make_unique<PpdevPort>(sys, node);
  OpenedPort opened;
  opened.error = port->Check(base);
  // On an error the port stays in the local pointer and is destroyed on return, which releases
  // what it claimed. An address without a port still yields a port object, whose reads there give
  // 0xFF.
  if (opened.error.empty()) opened.port = std::move(port);
  return opened;
}

}  // namespace qz
