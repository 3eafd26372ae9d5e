// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/probe.h"

#include <gtest/gtest.h>

#include "link/port_link.h"
#include "tests/support/link_fixture.h"
#include "tests/support/register_ops.h"

namespace qz {
namespace {

using test::LinkFixture;
using test::RegisterAccesses;

// Checks the identity probe at the level of register accesses, where a queued register read stands
// for the box's answer to one pair.
class ProbeTest : public ::testing::Test {
 protected:
  LinkFixture fx;
  void SetUp() override { fx.link.PortBase = 0x3BC; }
};

TEST_F(ProbeTest, APairRestartsTheSequenceAndAdvancesItCountTimes) {
  fx.port.QueueRegisterRead(0x46);
  // The result is 0x00 for a match and 0xFF for a mismatch, so it must not be read as a truth
  // value for success.
  EXPECT_EQ(fx.link.ProbePair(3, 0x46), 0x00);
  EXPECT_EQ(RegisterAccesses(fx.trace.lines, 0x3BC),
            (std::vector<std::string>{"W E7 00", "W E7 01", "W E7 00", "W E7 02", "W E7 03", "W E7 02", "W E7 03",
                                      "W E7 02", "W E7 03", "W E7 02", "W E7 00", "R F8 = 46"}));
  fx.trace.lines.clear();
  fx.port.QueueRegisterRead(0x47);
  // With a count of 0 the start and the closing 00 remain but no step is made. 0x47 differs from
  // 0x46 in bit 0 alone, which is enough to fail.
  EXPECT_EQ(fx.link.ProbePair(0, 0x46), 0xFF) << "all eight bits must match";
  EXPECT_EQ(RegisterAccesses(fx.trace.lines, 0x3BC),
            (std::vector<std::string>{"W E7 00", "W E7 01", "W E7 00", "W E7 02", "W E7 00", "R F8 = 47"}));
}

TEST_F(ProbeTest, AWrongFirstPairStopsTheProbeAfterOneRead) {
  fx.port.QueueRegisterRead(static_cast<uint8_t>(ProbeTable[0].expected ^ 0x01));
  EXPECT_FALSE(fx.link.ProbeProgrammer());
  EXPECT_EQ(fx.trace.Matching("in ").size(), 2u) << "one register read: two status reads";
  // Nothing of the other four pairs reaches the port: the first pair's
  // traffic is all there is, ending with its identity read.
  std::vector<std::string> firstPair = {"W E7 00", "W E7 01", "W E7 00", "W E7 02"};
  for (int i = 0; i < ProbeTable[0].count; ++i) {
    firstPair.push_back("W E7 03");
    firstPair.push_back("W E7 02");
  }
  firstPair.push_back("W E7 00");
  const auto accesses = RegisterAccesses(fx.trace.lines, 0x3BC);
  ASSERT_FALSE(accesses.empty());
  // The last access is left out here because its text contains the value read, which depends on
  // the table; its register is checked on the next line.
  EXPECT_EQ(std::vector<std::string>(accesses.begin(), accesses.end() - 1), firstPair);
  EXPECT_EQ(accesses.back().rfind("R F8 = ", 0), 0u);
  EXPECT_EQ(fx.trace.lines.back(), "out 03BE 00") << "the read-back is the last port access";
}

TEST_F(ProbeTest, AllFivePairsMustMatchInTableOrder) {
  for (const ProbeEntry& e : ProbeTable) fx.port.QueueRegisterRead(e.expected);
  EXPECT_TRUE(fx.link.ProbeProgrammer());
  // An empty queue shows that all five identities were really read, two status reads for each.
  EXPECT_TRUE(fx.port.statusReads.empty());
  for (int wrong = 0; wrong < 5; ++wrong) {
    for (int k = 0; k < 5; ++k) {
      fx.port.QueueRegisterRead(static_cast<uint8_t>(ProbeTable[k].expected ^ (k == wrong ? 0x80 : 0)));
    }
    EXPECT_FALSE(fx.link.ProbeProgrammer()) << "pair " << wrong + 1;
    // A probe that stops early leaves codes in the queue, ten status reads being queued per round.
    // Without this the next round would begin with those leftovers and fail for the wrong reason.
    fx.port.statusReads.clear();
  }
}

TEST_F(ProbeTest, AnEmptyBusFailsTheProbe) {
  EXPECT_FALSE(fx.link.ProbeProgrammer());  // every status read gives 0xFF
}

}  // namespace
}  // namespace qz
