// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/list_ports.h"

#include <cstring>

#include "app/program.h"
#include "report/report.h"

namespace qz {

namespace {

// Turns the lists of parallel ports and USB printers into what --list-ports prints, as text lines
// or as one JSON document, together with the exit status. Where words a port's address and Access
// words whether it can be opened; PortLine joins the two into a line. PortJson carries the same
// facts as fields and takes Access's sentence as its advice, so a change of wording there shows in
// both formats. The code works only on the lists it is handed and keeps no state between calls.
std::string Where(const ParportInfo& port) {
  if (!port.base) return "address unknown";
  const std::string address = PortAddressText(*port.base);
  for (size_t i = 0; i < std::size(PortTable); ++i) {
    // The LPT number is the table index plus one: 0x378 stands at index 1 and so gives LPT2.
    if (PortTable[i] == *port.base) return address + " (LPT" + std::to_string(i + 1) + ")";
  }
  std::string direct = "direct:" + address;
  // Appended, not "," + ...: g++ 12 raises a false -Wrestrict on that in Release builds.
  if (port.high) direct.append(",").append(PortAddressText(*port.high));
  // Reached only for an address outside the table. The hint offers two port values: ppdev with the
  // node, or direct with the address and, where the port has one, its high address after a comma.
  return address + ", at none of LPT1-3 (PCI/PCIe card: use QZCHECK_PORT=ppdev:" + port.node +
         "; with the parport drivers unloaded, QZCHECK_PORT=" + direct + ")";
}

// Decides which advice a busy port gets. A match on the first two letters is enough, so "lp" and
// "lp0" both count, and one such holder among several decides.
bool HeldByLp(const ParportInfo& port) {
  for (const std::string& name : port.holders) {
    if (name.rfind("lp", 0) == 0) return true;
  }
  return port.holders.empty();  // EBUSY with no name: lp is the usual holder
}

std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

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
      // An empty holder list ends in this branch too, so the line for other holders below has at
      // least one name to print.
      if (HeldByLp(port)) {
        const std::string who = port.holders.empty() ? ", usually lp" : " (" + Names(port.holders) + ")";
        return "busy: held by another driver" + who + "; free it: sudo rmmod lp, or blacklist lp in /etc/modprobe.d";
      }
      return "busy: held by " + Names(port.holders) + "; end the program or unload the driver that uses it";
    case A::Other:
      return "this user cannot open " + port.node + " (" + std::strerror(port.openErr) + ")";
  }
  return {};
}

// "access" of a port in the JSON list.
constexpr std::pair<ParportInfo::Access, const char*> kAccessWords[] = {
    {ParportInfo::Access::Ready, "ready"},
    {ParportInfo::Access::NoNode, "no-node"},
    {ParportInfo::Access::NoPermission, "no-permission"},
    {ParportInfo::Access::NoPort, "no-port"},
    {ParportInfo::Access::Held, "held"},
    {ParportInfo::Access::Other, "other"}};

std::string JsonTexts(const std::vector<std::string>& texts) {
  std::string out = "[";
  // The opening bracket is already one character, so a size above 1 means that a text has been
  // added and a comma is due.
  for (const std::string& t : texts) out += (out.size() > 1 ? "," : "") + JsonString(t);
  return out + "]";
}

std::string PortJson(const ParportInfo& port) {
  std::string lpt = "null";
  // The test of port.base in the loop condition guards the dereference below; without an address
  // the loop does not run and lpt stays null.
  for (size_t i = 0; port.base && i < std::size(PortTable); ++i) {
    if (PortTable[i] == *port.base) lpt = std::to_string(i + 1);
  }
  std::vector<std::string> modes;
  // Splits the modes at commas and skips empty pieces. "PCSPP,TRISTATE" gives PCSPP from 0 to 5,
  // then TRISTATE from 6 to the end at 14; from becomes 15 and the loop stops. The std::min turns
  // "no comma found" into the end of the text.
  for (size_t from = 0; from < port.modes.size();) {
    const size_t comma = std::min(port.modes.find(',', from), port.modes.size());
    if (comma > from) modes.push_back(port.modes.substr(from, comma - from));
    from = comma + 1;
  }
  const char* access = "other";
  for (const auto& [value, word] : kAccessWords) {
    if (value == port.access) access = word;
  }
  auto address = [](const std::optional<unsigned>& a) {
    return a ? JsonString(PortAddressText(static_cast<uint16_t>(*a))) : std::string("null");
  };
  return "{\"node\":" + JsonString(port.node) + ",\"number\":" + std::to_string(port.number) +
         ",\"address\":" + address(port.base) + ",\"lpt\":" + lpt + ",\"high\":" + address(port.high) +
         ",\"modes\":" + JsonTexts(modes) + ",\"access\":\"" + access + "\",\"holders\":" + JsonTexts(port.holders) +
         ",\"port\":" + JsonString("ppdev:" + port.node) + ",\"advice\":" + JsonString(Access(port)) + "}";
}

}  // namespace

std::string PortLine(const ParportInfo& port) {
  return port.node + ": " + Where(port) + ", modes " + (port.modes.empty() ? "unknown" : port.modes) + "; " +
         Access(port) + "\n";
}

PortListing ListPorts(const std::vector<ParportInfo>& ports, const std::vector<UsbPrinter>& usbPrinters) {
  PortListing listing;
  for (const ParportInfo& port : ports) listing.text += PortLine(port);
  if (ports.empty()) {
    listing.text =
        "no parallel port: the kernel lists none in /proc/sys/dev/parport; load the drivers: sudo modprobe parport_pc "
        "ppdev\n";
    listing.status = 1;
  }
  // USB printers leave the status alone: with no parallel port and one USB printer the text has
  // both lines and the status is still 1.
  for (const UsbPrinter& printer : usbPrinters) listing.text += UsbPrinterLine(printer);
  return listing;
}

PortListing ListPortsAsJson(const std::vector<ParportInfo>& ports, const std::vector<UsbPrinter>& usbPrinters) {
  PortListing listing;
  listing.text = "{\"format_version\":" + std::to_string(kPortListFormatVersion) + ",\"ports\":[";
  for (size_t i = 0; i < ports.size(); ++i) listing.text += (i > 0 ? "," : "") + PortJson(ports[i]);
  listing.text += "],\"usb_printers\":[";
  for (size_t i = 0; i < usbPrinters.size(); ++i) {
    const UsbPrinter& p = usbPrinters[i];
    listing.text += std::string(i > 0 ? "," : "") + "{\"node\":" + JsonString(p.node) +
                    ",\"number\":" + std::to_string(p.number) +
                    ",\"product\":" + (p.product.empty() ? std::string("null") : JsonString(p.product)) + "}";
  }
  listing.text += "]}\n";
  listing.status = ports.empty() ? 1 : 0;
  return listing;
}

}  // namespace qz
