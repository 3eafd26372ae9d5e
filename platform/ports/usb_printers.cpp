// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/usb_printers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/host/quote.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxText = 256;

// The first line of a small sysfs file, cut to kMaxText; nothing when unreadable.
std::optional<std::string> FirstLine(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  if (line.size() > kMaxText) line.resize(kMaxText);
  return line;
}

// N of an entry named "lpN".
std::optional<int> LpNumber(std::string_view name) {
  if (name.size() <= 2 || name.size() > 6 || name.substr(0, 2) != "lp") return std::nullopt;
  int n = 0;
  for (const char c : name.substr(2)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The node a sysfs entry's uevent names (DEVNAME=usb/lp0), when it is a
// plain path below /dev.
std::optional<std::string> NodeOfUevent(const fs::path& uevent) {
  std::ifstream in(uevent);
  std::string line;
  for (int i = 0; i < 32 && std::getline(in, line); ++i) {
    constexpr std::string_view kKey = "DEVNAME=";
    if (line.rfind(kKey, 0) != 0) continue;
    const std::string name = line.substr(kKey.size());
    const bool plain = !name.empty() && name.size() < kMaxText && name.find("..") == std::string::npos &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '/' || c == '_' || c == '-' || c == '.';
                       });
    if (plain) return "/dev/" + name;
  }
  return std::nullopt;
}

void Add(std::vector<UsbPrinter>& found, UsbPrinter printer) {
  for (UsbPrinter& known : found) {
    if (known.number != printer.number) continue;
    if (known.product.empty()) known.product = printer.product;
    return;
  }
  found.push_back(std::move(printer));
}

}  // namespace

std::vector<UsbPrinter> FindUsbPrinters(const std::string& root) {
  std::vector<UsbPrinter> found;
  std::error_code ec;
  for (const char* cls : {"/sys/class/usbmisc", "/sys/class/usb"}) {
    for (fs::directory_iterator it(root + cls, ec), end; !ec && it != end; it.increment(ec)) {
      const std::optional<int> n = LpNumber(it->path().filename().string());
      if (!n) continue;
      UsbPrinter printer;
      printer.number = *n;
      printer.node = NodeOfUevent(it->path() / "uevent").value_or("/dev/usb/lp" + std::to_string(*n));
      // The entry's device is the printer interface; the USB device above it names the product.
      printer.product = FirstLine(it->path() / "device" / ".." / "product").value_or("");
      Add(found, std::move(printer));
    }
  }
  for (fs::directory_iterator it(root + "/dev/usb", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const std::optional<int> n = LpNumber(name)) Add(found, UsbPrinter{*n, "/dev/usb/" + name, {}});
  }
  std::sort(found.begin(), found.end(), [](const UsbPrinter& a, const UsbPrinter& b) { return a.number < b.number; });
  return found;
}

std::string UsbPrinterLine(const UsbPrinter& printer) {
  // Appended, not " " + ...: g++ 12 raises a false -Wrestrict on that in Release builds.
  std::string product;
  if (!printer.product.empty()) product.append(" ").append(QuoteForMessage(printer.product));
  return printer.node + ": a USB printer cable" + product +
         ", no parallel port: it has no port registers, only the printer protocol, and cannot drive the QZ-9100; "
         "use a motherboard printer port or a PCI or PCIe parallel-port card\n";
}

std::string UsbPrinterNote(const std::vector<UsbPrinter>& printers) {
  if (printers.empty()) return {};
  std::string nodes;
  for (size_t i = 0; i < printers.size(); ++i) {
    if (i > 0) nodes += i + 1 == printers.size() ? " and " : ", ";
    nodes += printers[i].node;
  }
  const bool one = printers.size() == 1;
  return nodes + (one ? " is a USB printer cable" : " are USB printer cables") +
         ", which cannot drive the box (no port registers, only the printer protocol): use a motherboard printer "
         "port or a PCI or PCIe card";
}

}  // namespace qz
