// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/list_ports.h"

#include <cstring>

#include "app/program.h"

namespace qz {

namespace {

// Describes each parallel port on one line, built from its address, modes and access, and gathers
// the lines into a listing with an exit status. The helpers only format what the caller's scan has
// found and open no port themselves. Where access is denied or the port is busy, the text also
// names the remedy.
std::string Where(const ParportInfo& port) {
  if (!port.base) return "address unknown";
  const std::string address = PortAddressText(*port.base);
  for (size_t i = 0; i < std::size(PortTable); ++i) {
    if (PortTable[i] == *port.base) return address + " (LPT" + std::to_string(i + 1) + ")";
  }
  std::string direct = "direct:" + address;
  // Appended, not "," + ...: g++ 12 raises a false -Wrestrict on that in Release builds.
  if (port.high) direct.append(",").append(PortAddressText(*port.high));
  return address + ", at none of LPT1-3 (PCI/PCIe card: use QZCHECK_PORT=ppdev:" + port.node +
         "; with the parport drivers unloaded, QZCHECK_PORT=" + direct + ")";
}

// One holder whose name starts with "lp" is enough, so "lp" and "lp0" both count.
bool HeldByLp(const ParportInfo& port) {
  for (const std::string& name : port.holders) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (name.rfind("lp", 0) == 0) return true;
  }
  return port.holders.empty();  // EBUSY with no name: lp is the usual holder
}

std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// openErr is an errno value and is used only in the NoPort and Other texts.
std::string Access(const ParportInfo& port) {
  using A = ParportInfo::Access;
  switch (port.access) {
    case A::Ready:
      return "this user can open it";
    case A::NoNode:
      return "no device node " + port.node + "; load the ppdev driver: sudo modprobe ppdev";
    case A::NoPermission:
      return "this user cannot open " + port.node +
             " (permission denied); join group lp: sudo usermod -aG lp $USER, then log in again";
    case A::NoPort:
      return "no port behind " + port.node + " (" + std::strerror(port.openErr) + "); check the parport drivers";
    case A::Held:
      if (HeldByLp(port)) {
        const std::string who = port.holders.empty() ? ", usually lp" : " (" + Names(port.holders) + ")";
        return "busy: held by another driver" + who + "; free it: sudo rmmod lp, or blacklist lp in /etc/modprobe.d";
      }
      // Names cannot be empty here, because HeldByLp answers true for a port without holders.
      return "busy: held by " + Names(port.holders) + "; end the program or unload the driver that uses it";
    case A::Other:
      return "this user cannot open " + port.node + " (" + std::strerror(port.openErr) + ")";
  }
  // Reached only with a value that no case names.
  return {};
}

}  // namespace

std::string PortLine(const ParportInfo& port) {
  return port.node + ": " + Where(port) + ", modes " + (port.modes.empty() ? "unknown" : port.modes) + "; " +
         Access(port) + "\n";
}

PortListing ListPorts(const std::vector<ParportInfo>& ports, const std::vector<UsbPrinter>& usbPrinters) {
  PortListing listing;
  for (const ParportInfo& port : ports) listing.text += PortLine(port);
  // The status depends on the parallel ports alone: with just a USB printer cable the text has the
  // "no parallel port" line, then the cable's, and the status is 1.
  if (ports.empty()) {
    listing.text =
        "no parallel port: the kernel lists none in /proc/sys/dev/parport; load the drivers: sudo modprobe parport_pc "
        "ppdev\n";
    listing.status = 1;
  }
  for (const UsbPrinter& printer : usbPrinters) listing.text += UsbPrinterLine(printer);
  return listing;
}

}  // namespace qz
