// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/port_link.h"

#include <gtest/gtest.h>

#include "tests/support/link_fixture.h"

namespace qz {
namespace {

using test::LinkFixture;

// Pins the exact port traffic of one register access. With the base at 0x378 the data lines are at
// 0x378, the status lines at 0x379 and the control lines at 0x37A.
class PortLinkTest : public ::testing::Test {
 protected:
  LinkFixture fx;
  void SetUp() override { fx.link.PortBase = 0x378; }
};

TEST_F(PortLinkTest, WriteRegisterIsSixWritesEachWithAPause) {
  fx.link.WriteRegister(0xE7, 0x7D);
  // The register code is put on the data lines and strobed with control 04, then the value is
  // strobed with 02. Control returns to 00 after each strobe, so no strobe is still up when the
  // data lines change.
  EXPECT_EQ(fx.trace.lines, (std::vector<std::string>{"out 0378 E7", "out 037A 04", "out 037A 00", "out 0378 7D",
                                                      "out 037A 02", "out 037A 00"}));
  EXPECT_EQ(fx.port.pauses, 6);
  EXPECT_EQ(fx.port.lastOut[0x378], 0x7D) << "the data byte stays on the data lines";
  EXPECT_EQ(fx.port.lastOut[0x37A], 0x00);
}

TEST_F(PortLinkTest, ReadRegisterJoinsTheTwoStatusNibblesUninverted) {
  // The first status read carries the low half and the second the high half: A7 gives 0A, 58 gives
  // 50, together 5A.
  fx.port.statusReads = {0xA7, 0x58};  // bits 0-3 are masked off
  EXPECT_EQ(fx.link.ReadRegister(0xF8), 0x5A);
  EXPECT_EQ(fx.trace.lines, (std::vector<std::string>{"out 0378 F8", "out 037A 04", "out 037A 00", "out 037A 01",
                                                      "in 0379 A7", "out 037A 09", "in 0379 58", "out 037A 00"}));
  // Three for the select, two before the first status read, one after 0x09, one after 0x00.
  EXPECT_EQ(fx.port.pauses, 7);
  EXPECT_EQ(fx.port.lastOut[0x378], 0xF8) << "the select code stays on the data lines";
}

TEST_F(PortLinkTest, ActivateAndIdleSetTheControlRegister) {
  fx.link.ActivatePort();
  EXPECT_EQ(fx.port.lastOut[0x37A], 0x00);
  EXPECT_TRUE(fx.link.PortActive());
  fx.link.IdlePort();
  EXPECT_EQ(fx.port.lastOut[0x37A], 0xE4);
  // PortActive follows the last of the two calls, and each call costs a single control write.
  EXPECT_FALSE(fx.link.PortActive());
  EXPECT_EQ(fx.trace.lines, (std::vector<std::string>{"out 037A 00", "out 037A E4"}));
}

}  // namespace
}  // namespace qz
