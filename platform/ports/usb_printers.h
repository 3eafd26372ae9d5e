// SPDX-License-Identifier: GPL-2.0-or-later
// USB printer cables (the usblp driver's /dev/usb/lpN): what most machines
// offer today as "a parallel port", though they cannot drive the box. They
// have no port registers, only the printer protocol.
#pragma once
#include <string>
#include <vector>

namespace qz {

struct UsbPrinter {
  int number = 0;       // N of lpN
  std::string node;     // "/dev/usb/lp0"
  std::string product;  // the USB device's product string; empty when unknown
};

// The USB printer devices under `root` (empty: this machine; otherwise a
// folder holding sys and dev as the machine does): sysfs class usbmisc (class
// usb on older kernels) and the nodes in /dev/usb, each once, in order of N.
std::vector<UsbPrinter> FindUsbPrinters(const std::string& root);

// The --list-ports line of one such device, with its line end.
std::string UsbPrinterLine(const UsbPrinter& printer);

// For the line that says why nothing answers: which devices are USB printer
// cables, that they cannot drive the box and what works instead. Empty for
// no device.
std::string UsbPrinterNote(const std::vector<UsbPrinter>& printers);

}  // namespace qz
