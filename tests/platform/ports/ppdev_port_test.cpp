// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/ppdev_port.h"

#include <gtest/gtest.h>
#include <linux/parport.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/signals.h"
#include "platform/ports/printer_ports.h"
#include "tests/platform/ports/fake_ppdev.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

using test::FakePpdevSys;
using Log = std::vector<std::string>;

// Two ports as the kernel lists them: parport0 at 0x378, parport1 at 0x278.
class PpdevTest : public ::testing::Test {
 protected:
  // Port 0 is given tristate mode and port 1 keeps the fake's default modes, so a test on the
  // fixture can tell a port that releases its data lines from one that does not.
  PpdevTest() {
    sys.AddParport(0, 0x378).modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE;
    sys.AddParport(1, 0x278);
  }
  FakePpdevSys sys;
};

TEST_F(PpdevTest, EachAddressOpensTheNodeWhoseProcEntryNamesIt) {
  // The addresses are used in the reverse of the port numbers. The open log must therefore start
  // with parport1, which shows that nodes are opened on demand and not while the PpdevPort is
  // built.
  PpdevPort port(sys);
  port.Out(0x278, 0x11);
  port.Out(0x378, 0x22);
  EXPECT_EQ(port.In(0x3BD), 0xFF) << "no port at 0x3BC: an empty bus";
  port.Out(0x3BC, 0x33);
  EXPECT_EQ(sys.Matching("ioctl /dev/parport1 PPWDATA"), (Log{"ioctl /dev/parport1 PPWDATA 11"}));
  EXPECT_EQ(sys.Matching("ioctl /dev/parport0 PPWDATA"), (Log{"ioctl /dev/parport0 PPWDATA 22"}));
  EXPECT_EQ(sys.Matching("open"), (Log{"open /dev/parport1", "open /dev/parport0"}))
      << "each node opened once, when its address is first used";
}

TEST_F(PpdevTest, BaseAddrIsTheFirstDecimalNumberOfTheLine) {
  FakePpdevSys other;
  other.nodes["/dev/parport0"];
  // Numbers 0 and 2 exist and 1 does not, so the search for an address must go on past a gap in
  // the numbering.
  other.nodes["/dev/parport2"];
  other.files[ParportBaseAddrPath(0)] = "888\n";        // 0x378 alone
  // 956 is 0x3BC and 1980 is 0x7BC, 0x400 above it. Parsing has to stop at the tab and take the
  // first number as the port's base.
  other.files[ParportBaseAddrPath(2)] = "956\t1980\n";  // 0x3BC and its ECR block
  PpdevPort port(other);
  EXPECT_EQ(port.Check(0x378), "");
  EXPECT_EQ(port.Check(0x3BC), "");
  // No entry names 0x278, so the check reports no error and the log below shows just the two nodes
  // that were asked for.
  EXPECT_EQ(port.Check(0x278), "");
  EXPECT_EQ(other.Matching("open"), (Log{"open /dev/parport0", "open /dev/parport2"}));
}

TEST_F(PpdevTest, OpenClaimsExclusivelyBeforeAnyAccess) {
  PpdevPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  // The whole log is compared because the order counts. ppdev accepts PPEXCL only before the first
  // PPCLAIM, since the claim is what registers the device with its flags.
  EXPECT_EQ(sys.log, (Log{"open /dev/parport0", "ioctl /dev/parport0 PPEXCL", "ioctl /dev/parport0 PPCLAIM",
                          "ioctl /dev/parport0 PPGETMODES"}));
}

TEST_F(PpdevTest, StatusIsPassedUpUnchanged) {
  PpdevPort port(sys);
  // 0x00 and 0x80 differ in bit 7 alone, as do 0x7F and 0xFF. Inverting or masking that bit, which
  // the PC status register presents inverted, would fail here.
  for (uint8_t status : {0x00, 0x5A, 0x80, 0x7F, 0xFF}) {
    sys.nodes["/dev/parport0"].status = status;
    EXPECT_EQ(port.In(0x379), status);
  }
}

TEST_F(PpdevTest, ControlTakesTheLineBitsOnly) {
  PpdevPort port(sys);
  // 0x27A is base 0x278 plus 2, the control register. The low four bits are what reaches
  // PPWCONTROL: 0xCF goes out as 0x0F, with bits 6 and 7 dropped.
  for (uint8_t value : {0x00, 0x01, 0x02, 0x04, 0x09, 0xCF}) port.Out(0x27A, value);
  EXPECT_EQ(sys.Matching("ioctl /dev/parport1 PPWCONTROL"),
            (Log{"ioctl /dev/parport1 PPWCONTROL 00", "ioctl /dev/parport1 PPWCONTROL 01",
                 "ioctl /dev/parport1 PPWCONTROL 02", "ioctl /dev/parport1 PPWCONTROL 04",
                 "ioctl /dev/parport1 PPWCONTROL 09", "ioctl /dev/parport1 PPWCONTROL 0F"}));
  // None of the values above has bit 5 (0x20) set, the direction bit of a PC control register, so
  // no change of data direction may be sent.
  EXPECT_TRUE(sys.Matching("ioctl /dev/parport1 PPDATADIR").empty());
}

struct IdleCase {
  const char* name;
  unsigned int modes;
  Log afterIdle;    // the ioctls of control 0xE4
  // The list covers two writes, 0x00 and then 0x04, so it ends with PPWCONTROL 04. No PPDATADIR 1
  // follows that entry: 0x04 by itself does not release the data lines again.
  Log afterActive;  // then those of control 0x00
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter in place of a dump of its bytes.
void PrintTo(const IdleCase& c, std::ostream* os) {
  *os << c.name << ": modes " << test::Hex(c.modes) << ", idle " << ::testing::PrintToString(c.afterIdle) << ", active "
      << ::testing::PrintToString(c.afterActive);
}

class PpdevIdleTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(PpdevIdleTest, IdleReleasesTheDataLinesWhereThePortCan) {
  const IdleCase& c = GetParam();
  FakePpdevSys sys;
  sys.AddParport(0, 0x378).modes = c.modes;
  PpdevPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  // The mark leaves the ioctls of opening and claiming out of the comparison, so each list holds
  // just what the following writes caused.
  size_t mark = sys.log.size();
  // 0xE4 has 4 in its low four bits, hence PPWCONTROL 04. On a tristate port the data lines are
  // released after that control write.
  port.Out(0x37A, 0xE4);
  EXPECT_EQ(sys.Since(mark), c.afterIdle);
  mark = sys.log.size();
  port.Out(0x37A, 0xE4);
  EXPECT_EQ(sys.Since(mark), (Log{"ioctl /dev/parport0 PPWCONTROL 04"})) << "released once only";
  mark = sys.log.size();
  // Leaving idle runs the other way round: the data lines are driven again (PPDATADIR 0) before
  // the control lines change, so the new control state never meets floating data lines.
  port.Out(0x37A, 0x00);
  port.Out(0x37A, 0x04);
  EXPECT_EQ(sys.Since(mark), c.afterActive);
}

// The two rows differ in PARPORT_MODE_TRISTATE alone, which decides whether PPDATADIR appears. The
// name function may return only letters, digits and underscores, and each name must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(
    Modes, PpdevIdleTest,
    ::testing::Values(IdleCase{"Tristate",
                               PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE,
                               {"ioctl /dev/parport0 PPWCONTROL 04", "ioctl /dev/parport0 PPDATADIR 1"},
                               {"ioctl /dev/parport0 PPDATADIR 0", "ioctl /dev/parport0 PPWCONTROL 00",
                                "ioctl /dev/parport0 PPWCONTROL 04"}},
                      IdleCase{"OutputOnly",
                               PARPORT_MODE_PCSPP,
                               {"ioctl /dev/parport0 PPWCONTROL 04"},
                               {"ioctl /dev/parport0 PPWCONTROL 00", "ioctl /dev/parport0 PPWCONTROL 04"}}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

TEST_F(PpdevTest, ModesUnknownKeepTheDataLinesDriven) {
  // The fixture gives this port tristate mode, so the failing mode query is the one reason for no
  // PPDATADIR below. The port stays usable and is treated like one that can only drive its data
  // lines.
  sys.nodes["/dev/parport0"].modesErr = EINVAL;
  PpdevPort port(sys);
  EXPECT_EQ(port.Check(0x378), "");
  port.Out(0x37A, 0xE4);
  EXPECT_TRUE(sys.Matching("ioctl /dev/parport0 PPDATADIR").empty());
}

TEST_F(PpdevTest, AnAddressWithoutPortIsAnEmptyBus) {
  PpdevPort port(sys);
  EXPECT_EQ(port.Check(0x3BC), "") << "no port at all is no error";
  port.Out(0x3BC, 0x12);
  // 0x3BE is the control register of base 0x3BC. Writes to the data and the control register are
  // both dropped without any node being opened.
  port.Out(0x3BE, 0x04);
  EXPECT_EQ(port.In(0x3BD), 0xFF);
  EXPECT_EQ(port.In(0x100), 0xFF) << "not a printer-port address";
  EXPECT_TRUE(sys.log.empty());
}

TEST_F(PpdevTest, AFailedWriteTurnsThePortIntoAnEmptyBus) {
  PpdevPort port(sys);
  // This read opens the port and returns the fake's initial status. That value differs from 0xFF,
  // so the later 0xFF can only come from the loss of the port.
  EXPECT_EQ(port.In(0x379), 0x78);
  sys.nodes["/dev/parport0"].writeErr = EIO;  // the card went away
  port.Out(0x378, 0x12);
  // With the error cleared the node would work again, so the 0xFF that follows shows that one
  // failed write marks the port lost for good.
  sys.nodes["/dev/parport0"].writeErr = 0;
  EXPECT_EQ(port.In(0x379), 0xFF) << "never a stale status that could pass for an answer";
  const size_t before = sys.log.size();
  port.Out(0x37A, 0x00);
  EXPECT_EQ(sys.log.size(), before) << "nothing more is sent to it";
  // A lost port still owns its descriptor, so the release has to close it even though nothing more
  // may be written.
  port.ReleaseAll();
  EXPECT_EQ(sys.Matching("close"), (Log{"close /dev/parport0"})) << "still released at the end";
}

struct OpenErrorCase {
  const char* name;
  // Each is the errno that the step fails with, and 0 lets the step succeed. The steps run in this
  // order: open, PPEXCL, PPCLAIM.
  int openErr, exclErr, claimErr;
  // Text that the message must contain. It need not be advice: for ExclusiveRefused it is just the
  // name of the refused ioctl.
  const char* remedy;
};

void PrintTo(const OpenErrorCase& c, std::ostream* os) {
  *os << c.name << ": errno " << c.openErr << " on open, " << c.exclErr << " on PPEXCL, " << c.claimErr
      << " on PPCLAIM, remedy \"" << c.remedy << "\"";
}

class PpdevErrorTest : public ::testing::TestWithParam<OpenErrorCase> {};

TEST_P(PpdevErrorTest, AnUnusablePortAtStartUpIsOneLineWithDeviceReasonAndRemedy) {
  const OpenErrorCase& c = GetParam();
  FakePpdevSys sys;
  FakePpdevSys::NodeScript& node = sys.AddParport(0, 0x378);
  node.openErr = c.openErr;
  node.exclErr = c.exclErr;
  node.claimErr = c.claimErr;
  // A missing node is modelled by removing it from the map, which ends the life of the object that
  // node refers to, so node must not be used after this line. The message must still name the path
  // and the address.
  if (c.openErr == ENOENT) sys.nodes.erase("/dev/parport0");
  PpdevPort port(sys);
  const std::string error = port.Check(0x378);
  EXPECT_NE(error.find("/dev/parport0"), std::string::npos) << error;
  EXPECT_NE(error.find("0x378"), std::string::npos) << error;
  EXPECT_NE(error.find(c.remedy), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  // This matters most for the PPEXCL and PPCLAIM failures, where the open itself succeeded and the
  // descriptor has to be closed again.
  EXPECT_EQ(sys.OpenDescriptors(), 0) << "a failed open leaves nothing open";
  EXPECT_EQ(port.In(0x379), 0xFF);
  // The first result is kept, so asking again gives the same text, and the read in between does
  // not change it.
  EXPECT_EQ(port.Check(0x378), error) << "the reason stays known";
}

// The same errno can mean different things at different steps. ENXIO from open says that no port
// is behind the node, while ENXIO from PPCLAIM says that another driver holds it. EBUSY gives the
// same advice at both steps.
INSTANTIATE_TEST_SUITE_P(
    Errors, PpdevErrorTest,
    ::testing::Values(OpenErrorCase{"NodeMissing", ENOENT, 0, 0, "modprobe ppdev"},
                      OpenErrorCase{"PermissionDenied", EACCES, 0, 0,
                                    "add your user to group lp: sudo usermod -aG lp $USER, then log in again"},
                      OpenErrorCase{"BusyOnOpen", EBUSY, 0, 0, "the lp driver holds the port: sudo rmmod lp"},
                      OpenErrorCase{"BusyOnClaim", 0, 0, EBUSY, "the lp driver holds the port: sudo rmmod lp"},
                      OpenErrorCase{"ExclusiveRefused", 0, EIO, 0, "PPEXCL"},
                      OpenErrorCase{"NoPortBehindNode", ENXIO, 0, 0, "no parallel port behind this node"},
                      OpenErrorCase{"HeldByAnotherDriver", 0, 0, ENXIO,
                                    "held by another driver, usually lp (No such device or address); free it: sudo "
                                    "rmmod lp, or blacklist lp"}),
    [](const ::testing::TestParamInfo<OpenErrorCase>& info) { return std::string(info.param.name); });

TEST_F(PpdevTest, ANodeRefusedAfterStartUpIsAnEmptyBus) {
  // Only port 1 is refused, and the check below asks for 0x378 alone, so the refusal first comes
  // up at the write to 0x278.
  sys.nodes["/dev/parport1"].openErr = EACCES;
  PpdevPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  // Three accesses follow the refusal, a data write, a status read and a control write, yet the
  // log may show one open of this node. A failed open is remembered and not repeated at each
  // access.
  port.Out(0x278, 0x55);
  EXPECT_EQ(port.In(0x279), 0xFF);
  port.Out(0x27A, 0x00);
  EXPECT_EQ(sys.Matching("open"), (Log{"open /dev/parport0", "open /dev/parport1"})) << "tried once only";
  EXPECT_TRUE(sys.Matching("ioctl /dev/parport1").empty());
}

TEST(PpdevNamedNode, ServesEveryAddress) {
  FakePpdevSys sys;
  sys.nodes["/dev/parport7"].status = 0x5F;
  PpdevPort port(sys, "/dev/parport7");
  ASSERT_EQ(port.Check(0x3BC), "");
  // With a named node the base no longer selects a port, but the offset still selects the
  // register: 0x378 is data, 0x27A is control and 0x3BD is status.
  port.Out(0x378, 0x01);
  port.Out(0x27A, 0x02);
  EXPECT_EQ(port.In(0x3BD), 0x5F);
  EXPECT_EQ(sys.Matching("open"), (Log{"open /dev/parport7"}));
  // The shortened text PPW matches both write ioctls, so one list also checks their order. The
  // status read does not appear in it.
  EXPECT_EQ(sys.Matching("ioctl /dev/parport7 PPW"),
            (Log{"ioctl /dev/parport7 PPWDATA 01", "ioctl /dev/parport7 PPWCONTROL 02"}));
  EXPECT_TRUE(sys.Matching("open /dev/parport0").empty()) << "no proc lookup for a named node";
}

TEST(PpdevNamedNode, ThatCannotBeOpenedIsAnError) {
  FakePpdevSys sys;
  // The fake has no nodes at all. An address without a port passes the check with an empty text,
  // but a node that was asked for by name and is missing must give an error.
  PpdevPort port(sys, "/dev/parport9");
  const std::string error = port.Check(0x278);
  EXPECT_NE(error.find("/dev/parport9"), std::string::npos) << error;
  EXPECT_NE(error.find("no such device node"), std::string::npos) << error;
}

// A claim refused with ENXIO means another driver when the kernel lists the
// port, and no port at all when it does not.
TEST(PpdevNamedNode, ClaimRefusedSaysWhetherThePortExists) {
  struct Case {
    const char* node;
    // Whether the kernel has an entry for parport1 with its base address. It separates the first
    // two rows, whose node and errno are the same.
    bool listed;
    const char* says;
  };
  // Rows with the same node and the same listing look for different pieces of one message. In the
  // last row the file name looks like a kernel port but the folder is not /dev, and the hint must
  // repeat the full path.
  const Case cases[] = {
      {"/dev/parport1", true, "held by another driver, usually lp"},
      {"/dev/parport1", false, "no parallel port behind this node"},
      {"/dev/printers/qz", false, "no parallel port behind this node"},
      // Nothing tells them apart for a node outside /dev/parportN (qzbox's file): both are said.
      {"/dev/printers/qz", false, "held by another program's claim, a second qzcheck perhaps, or no parallel port"},
      {"/tmp/qz/parport0", false, "fuser -v /tmp/qz/parport0 names it"},
  };
  for (const Case& c : cases) {
    FakePpdevSys sys;
    sys.nodes[c.node].claimErr = ENXIO;
    // 632 is 0x278, the address checked below. The entry is written for number 1, so a listed row
    // has to use /dev/parport1.
    if (c.listed) sys.files[ParportBaseAddrPath(1)] = "632\n";
    PpdevPort port(sys, c.node);
    const std::string error = port.Check(0x278);
    EXPECT_NE(error.find(c.says), std::string::npos) << c.node << " " << c.listed << ": " << error;
  }
}

TEST(PpdevLost, APortWhoseWriteFailedIsNamedAfterTheRun) {
  FakePpdevSys sys;
  sys.AddParport(0, 0x378);
  PpdevPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  port.Out(0x378, 0x00);
  EXPECT_EQ(port.WhyLost(0x378), "") << "it works";
  EXPECT_EQ(port.WhyLost(0x278), "") << "never used";
  // The loss is provoked by a control write here, so a failing PPWCONTROL must be noticed just as
  // a failing data write is. The errno's own text has to reach the message.
  sys.nodes["/dev/parport0"].writeErr = ENOTCONN;
  port.Out(0x37A, 0x04);
  const std::string why = port.WhyLost(0x378);
  EXPECT_NE(why.find("ppdev: /dev/parport0 (printer port 0x378): the port went away"), std::string::npos) << why;
  EXPECT_NE(why.find(std::strerror(ENOTCONN)), std::string::npos) << why;
}

struct WhyCase {
  const char* name;
  uint16_t base;
  bool lose;           // a write to the port fails first
  const char* says;    // empty: nothing known
  const char* device;  // the node that serves the address; empty: none
  bool noPort;         // the port itself cannot be had (not only a box that is silent)
};

void PrintTo(const WhyCase& c, std::ostream* os) {
  *os << c.name << ": port " << test::Hex(c.base) << (c.lose ? " after a failed write" : "") << " -> \"" << c.says
      << "\", device \"" << c.device << "\"" << (c.noPort ? ", no port" : "");
}

class PpdevWhyNoAnswer : public ::testing::TestWithParam<WhyCase> {};

TEST_P(PpdevWhyNoAnswer, NamesAddressDeviceAndCause) {
  const WhyCase& c = GetParam();
  FakePpdevSys sys;
  sys.AddParport(0, 0x378);
  sys.AddParport(1, 0x278).openErr = EACCES;
  PpdevPort port(sys);
  // The status register is read first, so the port has already been tried when the reasons are
  // asked for.
  port.In(c.base + 1);
  if (c.lose) {
    // The error is set on parport0 whatever the base is, so a case with lose set must use 0x378.
    sys.nodes["/dev/parport0"].writeErr = EIO;
    port.Out(c.base, 0x00);
  }
  const std::string why = port.WhyNoAnswer(c.base);
  EXPECT_EQ(port.DeviceName(c.base), c.device);
  EXPECT_EQ(port.WhyNoPort(c.base), c.noPort ? why : "") << "the same reason, and only for a port not to be had";
  // An empty text is found in any string, so the search further down would pass whatever the
  // reason was. This case therefore demands an empty reason and returns early.
  if (std::string(c.says).empty()) {
    EXPECT_EQ(why, "");
    return;
  }
  EXPECT_NE(why.find(c.says), std::string::npos) << why;
  EXPECT_NE(why.find(PortAddressText(c.base)), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);
}

// A refused or lost port keeps the name of its node, while at 0x3BC no node is known and the
// device name is empty. The usable port has a device and no reason.
INSTANTIATE_TEST_SUITE_P(
    Ports, PpdevWhyNoAnswer,
    ::testing::Values(WhyCase{"Usable", 0x378, false, "", "/dev/parport0", false},
                      WhyCase{"NoPortAtTheAddress", 0x3BC, false, "no /dev/parportN at 0x3BC", "", true},
                      WhyCase{"NodeRefused", 0x278, false, "/dev/parport1 (printer port 0x278): permission denied",
                              "/dev/parport1", true},
                      WhyCase{"WriteFailed", 0x378, true, "/dev/parport0 (printer port 0x378): the port went away",
                              "/dev/parport0", true}),
    [](const ::testing::TestParamInfo<WhyCase>& info) { return std::string(info.param.name); });

TEST(PpdevNamedNode, KnowsNoReasonWhileItsNodeWorks) {
  FakePpdevSys sys;
  sys.nodes["/dev/parport7"];
  PpdevPort port(sys, "/dev/parport7");
  // With this base and no entry in the kernel's list, a port found by address would report that no
  // node exists there. The named node must not.
  ASSERT_EQ(port.Check(0x3BC), "");
  EXPECT_EQ(port.WhyNoAnswer(0x3BC), "") << "whatever the address, the node serves it";
  EXPECT_EQ(port.WhyNoAnswer(0x278), "");
  EXPECT_EQ(port.DeviceName(0x3BC), "/dev/parport7");
  EXPECT_EQ(port.DeviceName(0x278), "/dev/parport7");
}

TEST_F(PpdevTest, ReleaseLeavesThePortIdleThenGivesItBack) {
  {
    // The inner scope ends the port's life before the checks, so it is the destructor that has to
    // release both ports.
    PpdevPort port(sys);
    port.Out(0x378, 0x12);
    port.Out(0x278, 0x34);
  }
  EXPECT_EQ(sys.OpenDescriptors(), 0);
  const Log p0 = sys.Matching("ioctl /dev/parport0");
  // The comparison below steps back three entries from the end, which is valid only if the list
  // has at least three.
  ASSERT_GE(p0.size(), 3u);
  // The idle state has to be written before PPRELEASE, because ppdev accepts register ioctls only
  // while the port is claimed.
  EXPECT_EQ(Log(p0.end() - 3, p0.end()), (Log{"ioctl /dev/parport0 PPWCONTROL 04", "ioctl /dev/parport0 PPDATADIR 1",
                                              "ioctl /dev/parport0 PPRELEASE"}));
  const Log p1 = sys.Matching("ioctl /dev/parport1");
  EXPECT_EQ(Log(p1.end() - 2, p1.end()), (Log{"ioctl /dev/parport1 PPWCONTROL 04", "ioctl /dev/parport1 PPRELEASE"}))
      << "no PPDATADIR without tristate";
  EXPECT_EQ(sys.log.back().rfind("close", 0), 0u);
}

// The clean-up hooks run on the way out; in a child so the test process
// keeps its own hooks.
TEST_F(PpdevTest, TheCleanUpHookReleasesThePort) {
  // The child works on its own copy of the fake, and its log never reaches the parent. The verdict
  // therefore travels in the exit status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PpdevPort port(sys);
    port.Out(0x37A, 0x00);
    RunCleanupHooks();
    const bool released = sys.OpenDescriptors() == 0 && !sys.Matching("ioctl /dev/parport0 PPRELEASE").empty();
    port.Out(0x37A, 0x00);  // after release: dropped
    // Two control writes are expected: 00 from the first Out and 04 from the release. A write that
    // got through after the release would make three. _exit skips the destructors, so the hook
    // alone can have released the port.
    _exit(released && sys.Matching("ioctl /dev/parport0 PPWCONTROL").size() == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct HolderCase {
  const char* name;
  // The devices the fake lists as registered on the port. Empty means that the kernel names none.
  std::vector<std::string> holders;
  // Every one of these texts has to occur in the message, in any order.
  std::vector<const char*> says;
};

void PrintTo(const HolderCase& c, std::ostream* os) {
  *os << c.name << ": holders " << ::testing::PrintToString(c.holders) << " -> says";
  for (const char* text : c.says) *os << " \"" << text << "\"";
}

class PpdevHolderTest : public ::testing::TestWithParam<HolderCase> {};

// A claim refused because another device is registered on the port names the
// one the kernel lists: lp is freed by unloading it, another program's claim
// by ending that program.
TEST_P(PpdevHolderTest, ARefusedClaimNamesTheHolder) {
  const HolderCase& c = GetParam();
  FakePpdevSys sys;
  // Number 2 serves 0x378 here, so the holder must be looked up by the port's number and not by
  // its address. The holders entry below uses the same number.
  sys.AddParport(2, 0x378).claimErr = ENXIO;
  sys.holders[2] = c.holders;
  PpdevPort port(sys);
  const std::string error = port.Check(0x378);
  for (const char* text : c.says) EXPECT_NE(error.find(text), std::string::npos) << text << "\nin: " << error;
  EXPECT_EQ(error.rfind("ppdev: /dev/parport2 (printer port 0x378): port held by ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  // The advice to unload lp is allowed when no holder is listed or lp comes first. The test for
  // empty also has to come before holders[0] is read.
  if (!c.holders.empty() && c.holders[0] != "lp") {
    EXPECT_EQ(error.find("rmmod lp"), std::string::npos) << "lp is not to blame: " << error;
  }
}

// With no holder listed, lp is still named as the usual one. A name such as ppdev0 stands for a
// program's claim through ppdev, so the advice is to end that program. The raw escape byte in the
// last name must come out as the visible text \x1B, not as a control character.
INSTANTIATE_TEST_SUITE_P(
    Holders, PpdevHolderTest,
    ::testing::Values(HolderCase{"NoneListed", {}, {"usually lp", "sudo rmmod lp"}},
                      HolderCase{"Lp", {"lp"}, {"usually lp", "sudo rmmod lp", "blacklist lp"}},
                      HolderCase{"LpAndAProgram", {"lp", "ppdev0"}, {"sudo rmmod lp"}},
                      HolderCase{
                          "AnotherQzcheck",
                          {"ppdev0"},
                          {"held by 'ppdev0', another program's claim through ppdev, a second qzcheck perhaps",
                           "(No such device or address)", "end that program first", "fuser -v /dev/parport2 names it"}},
                      HolderCase{"AnotherDriver",
                                 {"daqcard\x1b"},
                                 {"held by the driver 'daqcard\\x1B'", "unload it or end the program that uses it"}}),
    [](const ::testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

TEST(PpdevUsbPrinters, TheReasonNamesTheUsbPrinterCables) {
  FakePpdevSys sys;
  sys.usb = {UsbPrinter{0, "/dev/usb/lp0", "IEEE-1284 Controller"}};
  PpdevPort port(sys);
  // No access comes before this question, so the reason must be found without one. The full text
  // is compared, which fixes the order: the missing port first, the USB cable after it.
  EXPECT_EQ(port.WhyNoAnswer(0x378),
            "ppdev: no /dev/parportN at 0x378: the kernel lists no parallel port at this address (qzcheck "
            "--list-ports shows the ports it knows); /dev/usb/lp0 is a USB printer cable, which cannot drive the box "
            "(no port registers, only the printer protocol): use a motherboard printer port or a PCI or PCIe card");
  // This port is added after the PpdevPort was built and is still found, because an address is
  // looked up when it is first asked for.
  sys.AddParport(0, 0x278);
  ASSERT_EQ(port.Check(0x278), "");
  EXPECT_EQ(port.WhyNoAnswer(0x278).rfind("/dev/usb/lp0 is a USB printer cable", 0), 0u)
      << "a port that works, and nothing answers: the box may hang on the cable";
}

}  // namespace
}  // namespace qz
