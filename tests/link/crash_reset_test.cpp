// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/crash_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/port_link.h"
#include "link/registers.h"
#include "platform/ports/crash_replay.h"
#include "platform/ports/trace_format.h"
#include "tests/support/link_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/register_ops.h"

namespace qz {
namespace {

using test::LinkFixture;
using test::RegisterOps;

std::vector<std::string>* replayed = nullptr;

void KeepLine(const char* text, size_t size) { replayed->emplace_back(text, size); }

// Counts what the crash replay writes; its lines go to `replayed`.
class CountingPort : public PortIo {
 public:
  int writes = 0;
  int pauses = 0;
  void Out(uint16_t, uint8_t) override { ++writes; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override { ++pauses; }
};

class CrashResetTest : public ::testing::Test {
 protected:
  CrashResetTest() {
    replayed = &lines;
    SetCrashReplayPort(&port, KeepLine);
  }
  ~CrashResetTest() override {
    SetCrashReplayPort(nullptr, nullptr);
    replayed = nullptr;
  }
  // What a crash would write now, as register operations.
  std::vector<std::string> Replay(uint16_t base) {
    lines.clear();
    ReplayCrashWrites();
    return RegisterOps(lines, base);
  }
  // The ops of the reset traced from `from` on, without its read and wait,
  // between the rest and the idle byte.
  std::vector<std::string> ExpectedFromTrace(uint16_t base, size_t from) {
    std::vector<std::string> want = {"ctrl 00"};
    for (const std::string& op : RegisterOps(fx.trace.lines, base, from)) {
      if (op.rfind("W ", 0) == 0) want.push_back(op);
    }
    want.push_back("ctrl E4");
    return want;
  }

  LinkFixture fx;
  CountingPort port;
  std::vector<std::string> lines;
};

struct Board {
  uint16_t base;
  uint8_t code;
};

void PrintTo(const Board& b, std::ostream* os) {
  *os << "port " << test::Hex(b.base) << ", variant code " << test::Hex(b.code);
}

std::string BoardName(const ::testing::TestParamInfo<Board>& info) {
  char name[32];
  std::snprintf(name, sizeof name, "At%X_Code%u", info.param.base, info.param.code);
  return name;
}

class CrashResetForBoard : public CrashResetTest, public ::testing::WithParamInterface<Board> {};

// The list holds exactly the register writes ResetProgrammer makes for the
// board in use, each with its pause, between the rest and the idle byte.
TEST_P(CrashResetForBoard, IsTheResetsOwnWrites) {
  const Board b = GetParam();
  fx.link.PortBase = b.base;
  fx.link.ActivatePort();
  const size_t from = fx.trace.lines.size();
  fx.port.QueueRegisterRead(b.code);
  fx.link.ResetProgrammer();
  EXPECT_EQ(Replay(b.base), ExpectedFromTrace(b.base, from));
  EXPECT_EQ(port.pauses, port.writes);
}

INSTANTIATE_TEST_SUITE_P(Boards, CrashResetForBoard,
                         ::testing::Values(Board{0x278, 1}, Board{0x278, 8}, Board{0x278, 10}, Board{0x278, 0x55},
                                           Board{0x378, 1}, Board{0x3BC, 10}),
                         BoardName);

TEST_F(CrashResetTest, FollowsThePortAndTheBoardAndOnlyWhileThePortIsActive) {
  fx.link.PortBase = 0x278;
  fx.link.ActivatePort();
  fx.port.QueueRegisterRead(1);
  fx.link.ResetProgrammer();
  const auto variantOne = Replay(0x278);
  ASSERT_GT(variantOne.size(), 30u);

  // The port dialog's switch: another address, not yet reset.
  fx.link.IdlePort();
  EXPECT_TRUE(Replay(0x278).empty()) << "an idle port is left alone";
  fx.link.PortBase = 0x378;
  fx.link.ActivatePort();
  EXPECT_EQ(Replay(0x378), variantOne) << "the same board's reset at the new address";

  // A reset that finds another board.
  fx.link.ActivatePort();
  const size_t from = fx.trace.lines.size();
  fx.port.QueueRegisterRead(8);
  fx.link.ResetProgrammer();
  EXPECT_EQ(Replay(0x378), ExpectedFromTrace(0x378, from));
  EXPECT_NE(Replay(0x378), variantOne);
}

TEST_F(CrashResetTest, BuildingItSendsNothingToThePort) {
  fx.link.PortBase = 0x278;
  fx.link.ActivatePort();
  fx.port.QueueRegisterRead(1);
  fx.link.ResetProgrammer();
  const size_t traced = fx.trace.lines.size();
  fx.link.PortBase = 0x3BC;
  fx.link.ActivatePort();  // builds the list again
  EXPECT_EQ(fx.trace.lines.size(), traced + 1) << "only the rest byte of the activation";
}

}  // namespace
}  // namespace qz
