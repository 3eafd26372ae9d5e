// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/parport_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/platform/ports/fake_ppdev.h"
#include "tests/support/tmux.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using Access = ParportInfo::Access;

// A machine's /proc/sys/dev/parport and /dev in a temporary folder; the
// nodes open through the fake ppdev, which scripts their errors.
class FakeMachine {
 public:
  const std::string& root() const { return dir_.path(); }

  // parportN with its proc entries; `node`: whether /dev/parportN exists.
  void AddPort(int n, const std::string& baseAddr, const std::string& modes, bool node = true) {
    // Same layout as the kernel's parport tree: a folder per port holding base-addr, modes and
    // devices. create_directories makes the whole chain, so the first port also brings
    // proc/sys/dev/parport into being.
    const fs::path port = Proc() / ("parport" + std::to_string(n));
    fs::create_directories(port / "devices");
    Write(port / "base-addr", baseAddr);
    Write(port / "modes", modes);
    // A plain file beside the driver folders, so every port made here has one entry in devices
    // that must not come back as a holder.
    Write(port / "devices" / "active", "none\n");
    if (node) AddNode(n);
  }
  // A node needs both halves: the empty file under the root shows that it exists, and the script
  // in the fake lets Open succeed. Without the script the fake answers -ENOENT.
  void AddNode(int n) {
    fs::create_directories(fs::path(root()) / "dev");
    Write(fs::path(root()) / "dev" / ("parport" + std::to_string(n)), "");
    // The lookup is there for its side effect: operator[] adds a default script, whose openErr of
    // 0 means that the node opens.
    sys.nodes[NodePath(n)];
  }
  // A device driver registered on parportN, as the kernel shows it.
  void Register(int n, const std::string& driver) {
    // The folder's name is the driver's name that the scan has to report.
    const fs::path dir = Proc() / ("parport" + std::to_string(n)) / "devices" / driver;
    fs::create_directories(dir);
    Write(dir / "timeslice", "200\n");
  }
  // The fake is keyed by the path with the temporary root in front, as the scan opens it.
  // ParportInfo::node is expected without that root, as plain /dev/parport0.
  std::string NodePath(int n) const { return root() + "/dev/parport" + std::to_string(n); }
  fs::path Proc() const { return fs::path(root()) / "proc" / "sys" / "dev" / "parport"; }

  // Its files and holders maps stay empty here, so addresses, modes and drivers can only come from
  // the files under root().
  test::FakePpdevSys sys;

 private:
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // scan reads it. A missing parent folder would make the write fail silently, hence the
  // create_directories calls before it.
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  test::TempDir dir_;
};

TEST(ScanParports, NoParportFolderMeansNoPort) {
  FakeMachine m;
  EXPECT_TRUE(ScanParports(m.root(), m.sys).empty());
  // The folder now exists but has no parportN in it, which must give the same empty list as no
  // folder at all.
  fs::create_directories(m.Proc() / "default");  // parport loaded, no port found
  EXPECT_TRUE(ScanParports(m.root(), m.sys).empty());
}

TEST(ScanParports, ReadsAddressModesAndNodeOfEachPortInOrder) {
  FakeMachine m;
  // 53248 is 0xD000 and 53232 is 0xCFF0. The second range lies below the first, so a high address
  // computed as base + 0x400 would fail here. Adding port 10 first also checks the order: sorted
  // as text, parport10 would come before parport2.
  m.AddPort(10, "53248\t53232\n", "PCSPP,TRISTATE\n");
  m.AddPort(0, "888\t1912\n", "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA\n");
  m.AddPort(2, "956\n", "PCSPP\n");
  const std::vector<ParportInfo> ports = ScanParports(m.root(), m.sys);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].number, 0);
  EXPECT_EQ(ports[0].node, "/dev/parport0");
  EXPECT_EQ(ports[0].base, 0x378u);
  // The file ends in a newline, the field must not.
  EXPECT_EQ(ports[0].modes, "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA");
  EXPECT_EQ(ports[0].access, Access::Ready);
  EXPECT_TRUE(ports[0].holders.empty()) << "'active' is no driver";
  EXPECT_EQ(ports[1].number, 2);
  EXPECT_EQ(ports[1].base, 0x3BCu);
  EXPECT_EQ(ports[2].number, 10);
  EXPECT_EQ(ports[2].node, "/dev/parport10");
  EXPECT_EQ(ports[2].base, 0xD000u);
  EXPECT_EQ(ports[2].high, 0xCFF0u) << "a card's second range";
  EXPECT_EQ(ports[0].high, 0x778u);
  EXPECT_FALSE(ports[1].high.has_value()) << "none given";
  // Compares the whole list, so each node is opened exactly once and in the order of the port
  // numbers.
  EXPECT_EQ(m.sys.Matching("open"),
            (std::vector<std::string>{"open " + m.NodePath(0), "open " + m.NodePath(2), "open " + m.NodePath(10)}));
  EXPECT_EQ(m.sys.OpenDescriptors(), 0) << "every node is closed again";
  EXPECT_TRUE(m.sys.Matching("ioctl").empty()) << "nothing is claimed, nothing reaches the port";
}

TEST(ScanParports, EntriesThatAreNoPortAreLeftOut) {
  FakeMachine m;
  m.AddPort(0, "888\n", "PCSPP\n");
  // Only "parport" followed by nothing but digits is a port: the bare word has no number, and
  // parport1a has a letter after its number.
  for (const char* name : {"default", "parport", "parportX", "parport1a", "lp0"})
    fs::create_directories(m.Proc() / name);
  const std::vector<ParportInfo> ports = ScanParports(m.root(), m.sys);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].number, 0);
}

TEST(ScanParports, ASecondRangeOfZeroIsNone) {
  FakeMachine m;
  // 53264 is 0xD010. The 0 in the second column must become an empty optional, not a range at
  // address 0.
  m.AddPort(0, "53264\t0\n", "PCSPP\n");
  const std::vector<ParportInfo> ports = ScanParports(m.root(), m.sys);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].base, 0xD010u);
  EXPECT_FALSE(ports[0].high.has_value());
}

TEST(ParportHolders, AreTheDevicesRegisteredOnThePort) {
  FakeMachine m;
  m.AddPort(1, "888\n", "PCSPP\n");
  EXPECT_TRUE(ParportHolders(m.root(), 1).empty());
  m.Register(1, "ppdev0");
  m.Register(1, "lp");
  // Registered as ppdev0, then lp, but expected sorted by name, so the result does not depend on
  // the order in which the folder is listed.
  EXPECT_EQ(ParportHolders(m.root(), 1), (std::vector<std::string>{"lp", "ppdev0"}));
  EXPECT_TRUE(ParportHolders(m.root(), 5).empty()) << "no such port";
}

TEST(ScanParports, UnreadableEntriesLeaveTheirFieldsEmpty) {
  FakeMachine m;
  // "none" holds no number and the modes file is removed below. The port must still be listed,
  // with only those fields empty.
  m.AddPort(0, "none\n", "");
  fs::remove(m.Proc() / "parport0" / "modes");
  const std::vector<ParportInfo> ports = ScanParports(m.root(), m.sys);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_FALSE(ports[0].base.has_value());
  EXPECT_EQ(ports[0].modes, "");
}

// One row of the access table. openErr counts only when node is true, and drivers must be written
// in sorted order because the test compares them directly with the holders found.
struct AccessCase {
  const char* name;
  bool node;
  int openErr;
  std::vector<std::string> drivers;
  Access access;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing row.
void PrintTo(const AccessCase& c, std::ostream* os) {
  *os << c.name << ": " << (c.node ? "node" : "no node") << ", errno " << c.openErr << " on open, drivers "
      << ::testing::PrintToString(c.drivers) << " -> access " << static_cast<int>(c.access);
}

class ScanAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(ScanAccess, SaysWhetherThisUserCanHaveThePort) {
  const AccessCase& c = GetParam();
  FakeMachine m;
  m.AddPort(0, "888\t1912\n", "PCSPP\n", c.node);
  // Only with a node: indexing the map otherwise would script a node that has no file under the
  // root.
  if (c.node) m.sys.nodes[m.NodePath(0)].openErr = c.openErr;
  for (const std::string& d : c.drivers) m.Register(0, d);
  const std::vector<ParportInfo> ports = ScanParports(m.root(), m.sys);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].access, c.access);
  // Holders are reported whatever the access is: RefusedAndHeld expects NoPermission and still
  // {"lp"}.
  EXPECT_EQ(ports[0].holders, c.drivers);
  if (c.access == Access::Other) {
    // Other names no cause by itself, so the errno has to come along, EIO in the OtherError row.
    EXPECT_EQ(ports[0].openErr, c.openErr);
  }
  if (!c.node) {
    EXPECT_TRUE(m.sys.Matching("open").empty()) << "no node, nothing to open";
  }
  EXPECT_EQ(m.sys.OpenDescriptors(), 0);
}

// Held comes about in two ways: the node opens but drivers are registered, or open itself says
// EBUSY with no driver listed. An open error goes before the holders, as EACCES with lp registered
// gives NoPermission.
INSTANTIATE_TEST_SUITE_P(Nodes, ScanAccess,
                         ::testing::Values(AccessCase{"Ready", true, 0, {}, Access::Ready},
                                           AccessCase{"NoNode", false, 0, {}, Access::NoNode},
                                           AccessCase{"PermissionDenied", true, EACCES, {}, Access::NoPermission},
                                           AccessCase{"NotPermitted", true, EPERM, {}, Access::NoPermission},
                                           AccessCase{"NoPortBehindNode", true, ENXIO, {}, Access::NoPort},
                                           AccessCase{"NoDevice", true, ENODEV, {}, Access::NoPort},
                                           AccessCase{"HeldByLp", true, 0, {"lp"}, Access::Held},
                                           AccessCase{"HeldByAnotherProgram", true, 0, {"ppdev0"}, Access::Held},
                                           AccessCase{"HeldByTwo", true, 0, {"lp", "ppdev0"}, Access::Held},
                                           AccessCase{"Busy", true, EBUSY, {}, Access::Held},
                                           AccessCase{"RefusedAndHeld", true, EACCES, {"lp"}, Access::NoPermission},
                                           AccessCase{"OtherError", true, EIO, {}, Access::Other}),
                         [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

// The machine the tests run on: whatever it has, the scan stands up to it.
TEST(ScanParports, ThisMachine) {
  const std::vector<ParportInfo> ports = ScanParports("", RealPpdevSys());
  const bool procListsPorts = [] {
    std::error_code ec;
    // With an error_code a missing folder throws nothing: the iterator equals end, the loop body
    // never runs and the answer is false.
    for (fs::directory_iterator it("/proc/sys/dev/parport", ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().rfind("parport", 0) == 0) return true;
    }
    return false;
  }();
  // Compares only whether there are ports at all, so the test holds on machines with and without
  // one.
  EXPECT_EQ(!ports.empty(), procListsPorts);
  for (const ParportInfo& p : ports) EXPECT_EQ(p.node.rfind("/dev/parport", 0), 0u);
}

}  // namespace
}  // namespace qz
