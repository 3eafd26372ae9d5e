// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/usb_printers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// A machine's sysfs and /dev/usb in a temporary folder, as the usblp driver
// leaves them: class/usbmisc/lpN, whose device is the printer interface of a
// USB device that names its product.
class FakeSysfs {
 public:
  const std::string& root() const { return dir_.path(); }

  // An empty product or devname leaves out its file, so a test can take either source of
  // information away from the scan.
  void AddPrinter(const std::string& cls, int n, const std::string& product, const std::string& devname) {
    const fs::path device = fs::path(root()) / "sys/devices/usb1" / ("1-" + std::to_string(n));
    fs::create_directories(device / "1-1:1.0");
    // The name lies in the parent of the directory that the device link points to, so it is found
    // one step up from the interface.
    if (!product.empty()) Write(device / "product", product + "\n");
    const fs::path entry = fs::path(root()) / "sys/class" / cls / ("lp" + std::to_string(n));
    fs::create_directories(entry);
    fs::create_directory_symlink(device / "1-1:1.0", entry / "device");
    if (!devname.empty())
      Write(entry / "uevent", "MAJOR=180\nMINOR=" + std::to_string(n) + "\nDEVNAME=" + devname + "\n");
  }
  void AddNode(const std::string& name) {
    fs::create_directories(fs::path(root()) / "dev/usb");
    Write(fs::path(root()) / "dev/usb" / name, "");
  }
  void AddClassEntry(const std::string& cls, const std::string& name) {
    fs::create_directories(fs::path(root()) / "sys/class" / cls / name);
  }

 private:
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  test::TempDir dir_;
};

// One string per printer in scan order, so a single comparison checks node, product and order.
std::vector<std::string> Nodes(const std::vector<UsbPrinter>& printers) {
  std::vector<std::string> nodes;
  nodes.reserve(printers.size());
  for (const UsbPrinter& p : printers) nodes.push_back(p.node + (p.product.empty() ? "" : " " + p.product));
  return nodes;
}

TEST(FindUsbPrinters, NoneOnAMachineWithoutThem) {
  FakeSysfs m;
  EXPECT_TRUE(FindUsbPrinters(m.root()).empty());
  m.AddClassEntry("usbmisc", "hiddev0");
  m.AddNode("hiddev0");
  EXPECT_TRUE(FindUsbPrinters(m.root()).empty()) << "other USB devices are no printers";
}

TEST(FindUsbPrinters, FindsTheDriversEntriesWithNodeAndProductInOrder) {
  FakeSysfs m;
  // Added as 10, 2, 3 and expected as 2, 3, 10: the order is by number, where sorting names as
  // text would put lp10 before lp2. With no uevent, lp3 still gets a node.
  m.AddPrinter("usbmisc", 10, "USB Printer Cable", "usb/lp10");
  m.AddPrinter("usbmisc", 2, "IEEE-1284 Controller", "usb/lp2");
  m.AddPrinter("usb", 3, "", "");  // an older kernel's class, no uevent
  EXPECT_EQ(Nodes(FindUsbPrinters(m.root())),
            (std::vector<std::string>{"/dev/usb/lp2 IEEE-1284 Controller", "/dev/usb/lp3",
                                      "/dev/usb/lp10 USB Printer Cable"}));
}

TEST(FindUsbPrinters, NodesWithoutSysfsCountAndEachDeviceOnce) {
  FakeSysfs m;
  // lp0 is known from both places and must appear once, with the product from sysfs. lp1 exists
  // only as a node and so has no product; lp has no number and is dropped.
  m.AddPrinter("usbmisc", 0, "IEEE-1284 Controller", "usb/lp0");
  m.AddNode("lp0");
  m.AddNode("lp1");
  m.AddNode("lp");
  EXPECT_EQ(Nodes(FindUsbPrinters(m.root())),
            (std::vector<std::string>{"/dev/usb/lp0 IEEE-1284 Controller", "/dev/usb/lp1"}));
}

TEST(FindUsbPrinters, ANodeNameThatIsNoPlainPathIsNotBelieved) {
  FakeSysfs m;
  // A DEVNAME that climbs out of /dev or carries an escape byte is dropped, yet the printer stays
  // listed under the node that its number gives.
  m.AddPrinter("usbmisc", 0, "", "../../etc/shadow");
  m.AddPrinter("usbmisc", 1, "", "usb/lp1\x1b[2J");
  EXPECT_EQ(Nodes(FindUsbPrinters(m.root())), (std::vector<std::string>{"/dev/usb/lp0", "/dev/usb/lp1"}));
}

TEST(UsbPrinterLine, SaysItCannotDriveTheBoxAndWhatWorksInstead) {
  // The product text comes from the device, so its escape byte, here the start of a terminal title
  // sequence, must be printed as visible hex.
  const std::string line = UsbPrinterLine(UsbPrinter{0, "/dev/usb/lp0", "Cable\x1b]0;x"});
  EXPECT_EQ(line,
            "/dev/usb/lp0: a USB printer cable 'Cable\\x1B]0;x', no parallel port: it has no port registers, only the "
            "printer protocol, and cannot drive the QZ-9100; use a motherboard printer port or a PCI or PCIe "
            "parallel-port card\n");
  // An empty product drops the quotes too. rfind from position 0 can match only at the start,
  // which makes this a prefix test.
  EXPECT_EQ(UsbPrinterLine(UsbPrinter{1, "/dev/usb/lp1", ""}).rfind("/dev/usb/lp1: a USB printer cable, no", 0), 0u);
}

TEST(UsbPrinterNote, NamesEachDevice) {
  EXPECT_EQ(UsbPrinterNote({}), "");
  EXPECT_EQ(UsbPrinterNote({UsbPrinter{0, "/dev/usb/lp0", "x"}}),
            "/dev/usb/lp0 is a USB printer cable, which cannot drive the box (no port registers, only the printer "
            "protocol): use a motherboard printer port or a PCI or PCIe card");
  const std::string three = UsbPrinterNote(
      {UsbPrinter{0, "/dev/usb/lp0", ""}, UsbPrinter{1, "/dev/usb/lp1", ""}, UsbPrinter{2, "/dev/usb/lp2", ""}});
  EXPECT_EQ(three.rfind("/dev/usb/lp0, /dev/usb/lp1 and /dev/usb/lp2 are USB printer cables, which cannot", 0), 0u)
      << three;
}

// The machine the tests run on: whatever it has, the scan stands up to it.
TEST(FindUsbPrinters, ThisMachine) {
  // An empty root scans the real paths; with no printer attached the loop body does not run and
  // the test passes.
  for (const UsbPrinter& p : FindUsbPrinters("")) EXPECT_EQ(p.node.rfind("/dev/", 0), 0u) << p.node;
}

}  // namespace
}  // namespace qz
