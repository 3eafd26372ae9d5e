/*
 * Runs the direct port access against a fake system layer that writes each grant, output and input
 * to a text log, so comparing whole logs checks the order of calls as well as their values. A
 * refused grant has two outcomes: at start-up it becomes an error line and no port, later on the
 * address behaves like an empty bus.
 */
#include "platform/direct_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/port_backend.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

class FakeDirectSys : public DirectSys {
 public:
  // Looked up by the exact first port of a grant: an entry for 0x3BC refuses the range 0x3BC to
  // 0x3BE, one for 0x3BD would refuse nothing here.
  std::map<uint16_t, int> refuse;  // start of a range -> errno
  std::vector<std::string> log;
  // Differs from 0xFF, so a read that reached the port can be told from one on an empty bus.
  uint8_t inValue = 0x47;

  int Grant(uint16_t from, uint16_t count) override {
    log.push_back("grant " + Hex(from) + " " + std::to_string(count));
    auto it = refuse.find(from);
    // Zero grants the range; a refusal is the errno negated.
    return it == refuse.end() ? 0 : -it->second;
  }
  void OutByte(uint16_t port, uint8_t value) override {
    char v[4];
    std::snprintf(v, sizeof v, "%02X", value);
    log.push_back("out " + Hex(port) + " " + v);
  }
  uint8_t InByte(uint16_t port) override {
    log.push_back("in " + Hex(port));
    return inValue;
  }

 private:
  static std::string Hex(unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", value);
    return buf;
  }
};

using Log = std::vector<std::string>;

// Both grants come from Check, the pause port first, and later use asks for nothing more. The
// pause itself is a write of 0 to port 0x80.
TEST(DirectPort, GrantsThePortsAndThePausePortThenUsesThem) {
  FakeDirectSys sys;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  port.Out(0x37A, 0x04);
  port.IoPause();
  EXPECT_EQ(port.In(0x379), 0x47);
  EXPECT_EQ(sys.log, (Log{"grant 80 1", "grant 378 3", "out 37A 04", "out 80 00", "in 379"}));
}

TEST(DirectPort, AnotherAddressIsGrantedWhenFirstUsed) {
  FakeDirectSys sys;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  sys.log.clear();
  // The first use brings the grant of all three ports from 0x278, so the write to 0x27A needs no
  // second one.
  port.Out(0x278, 0x11);
  port.Out(0x27A, 0x00);
  EXPECT_EQ(sys.log, (Log{"grant 278 3", "out 278 11", "out 27A 00"}));
}

TEST(DirectPort, AnAddressRefusedAfterStartUpIsAnEmptyBus) {
  FakeDirectSys sys;
  sys.refuse[0x3BC] = EPERM;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x278), "");
  sys.log.clear();
  // 0x3BE lies in the range from 0x3BC, so the refusal is met here and the write is dropped. The
  // read of 0x3BD then asks no more, and 0x500 doesn't even lead to a request.
  port.Out(0x3BE, 0x04);
  EXPECT_EQ(port.In(0x3BD), 0xFF);
  EXPECT_EQ(port.In(0x500), 0xFF) << "not a printer-port address";
  EXPECT_EQ(sys.log, (Log{"grant 3BC 3"})) << "asked once, then nothing reaches the ports";
}

struct RefusalCase {
  uint16_t refused;
  int err;
  const char* inLine;
};

// The errno values the cases use, by name.
std::string ErrnoName(int err) {
  switch (err) {
    case EPERM:
      return "EPERM";
    case ENOSYS:
      return "ENOSYS";
  }
  return "errno" + std::to_string(err);
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << "port " << test::Hex(c.refused) << " refused with " << ErrnoName(c.err) << ", the line names \"" << c.inLine
      << "\"";
}

class DirectRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DirectRefusalTest, RefusalAtStartUpIsOneLineWithReasonAndRemedy) {
  const RefusalCase& c = GetParam();
  FakeDirectSys sys;
  // Refusing 0x80 alone is enough to fail the opening, even though 0x378 itself would be granted.
  sys.refuse[c.refused] = c.err;
  const OpenedPort opened = OpenDirectPort(0x378, &sys);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_NE(opened.error.find(c.inLine), std::string::npos) << opened.error;
  EXPECT_EQ(opened.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Refusals, DirectRefusalTest,
                         ::testing::Values(RefusalCase{0x378, EPERM, "CAP_SYS_RAWIO"},
                                           RefusalCase{0x378, EPERM, "port 0x378"},
                                           RefusalCase{0x80, EPERM, "port 0x80"},
                                           RefusalCase{0x378, ENOSYS, "no ioperm"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           const RefusalCase& c = info.param;
                           // Test names must be unique in a suite. The first two cases share port
                           // and errno and differ only in the text sought, so that text is part of
                           // the name.
                           return test::ParamName(test::Hex(c.refused) + " " + ErrnoName(c.err) + " " + c.inLine);
                         });

// A null system layer stands for a build without direct access, and gives an error instead of a
// port.
TEST(DirectPort, NotBuiltInIsAnError) {
  const OpenedPort opened = OpenDirectPort(0x378, nullptr);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_NE(opened.error.find("not built into this program on this architecture"), std::string::npos);
}

TEST(DirectPort, IdleAllLeavesEveryAddressInUseIdle) {
  FakeDirectSys sys;
  sys.refuse[0x3BC] = EPERM;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  port.Out(0x27A, 0x00);
  // Refused, so 0x3BC must not turn up among the idled addresses below.
  port.Out(0x3BE, 0x00);
  sys.log.clear();
  port.IdleAll();
  // Compared as sets, since the order of the addresses doesn't matter. The idle byte E4 goes to
  // each base plus 2.
  EXPECT_EQ(std::set<std::string>(sys.log.begin(), sys.log.end()), (std::set<std::string>{"out 37A E4", "out 27A E4"}));
}

}  // namespace
}  // namespace qz
