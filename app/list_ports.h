// SPDX-License-Identifier: GPL-2.0-or-later
// --list-ports: one line for each parallel port the kernel knows, and the
// exit status.
#pragma once
#include <string>
#include <vector>

#include "platform/ports/parport_list.h"
#include "platform/ports/usb_printers.h"

namespace qz {

struct PortListing {
  std::string text;  // the lines, each with its line end
  int status = 0;    // 0 with a port listed, 1 with none
};

// One line for a port: node, address and LPT name (or that it is at none of
// them), modes, and whether this user can open it; if not, why and the fix.
std::string PortLine(const ParportInfo& port);

// The ports' lines, then one for each USB printer cable, which cannot be the
// port: it does not count as one.
PortListing ListPorts(const std::vector<ParportInfo>& ports, const std::vector<UsbPrinter>& usbPrinters = {});

// What --list-ports --format=json writes: the same as one JSON document on
// one line, for scripts (a station's file, say); the exit status as above.
//   {"format_version":1,"ports":[{"node":"/dev/parport0","number":0,"address":"0x378","lpt":2,
//     "high":null,"modes":["PCSPP","TRISTATE"],"access":"ready","holders":[],"port":"ppdev:/dev/parport0",
//     "advice":"this user can open it"},...],"usb_printers":[{"node":"/dev/usb/lp0","number":0,"product":"..."}]}
// access: ready, no-node, no-permission, no-port, held or other; address and
// lpt null when unknown or at none of LPT1-3; port: the value of --port and
// QZCHECK_PORT that reaches it. A later format only adds fields.
inline constexpr int kPortListFormatVersion = 1;
PortListing ListPortsAsJson(const std::vector<ParportInfo>& ports, const std::vector<UsbPrinter>& usbPrinters = {});

}  // namespace qz
