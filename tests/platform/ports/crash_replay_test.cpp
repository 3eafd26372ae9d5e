// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/crash_replay.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/signals.h"

// Every case runs in a death-test child: the crash handler is process-wide.
namespace qz {
namespace {

using ::testing::KilledBySignal;

void Say(const char* s) {
  const ssize_t r = write(STDERR_FILENO, s, std::strlen(s));
  (void)r;
}

// Says each write and pause on stderr.
class SayingPort : public PortIo {
 public:
  void Out(uint16_t port, uint8_t value) override {
    char text[32];
    std::snprintf(text, sizeof text, "[%X=%02X]", port, value);
    Say(text);
  }
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override { Say("p"); }
};

void SayTraceLine(const char* text, size_t size) {
  Say("<");
  const ssize_t r = write(STDERR_FILENO, text, size);
  (void)r;
  Say(">");
}

void HookA() { Say("[A]"); }

const PortWrite kFirst[] = {{0x27A, 0x00, true}, {0x278, 0xE5, false}};
const PortWrite kSecond[] = {{0x37A, 0x00, true}, {0x378, 0xE6, true}, {0x37A, 0xE4, false}};

// A crash with the given list set and the replay armed or not.
[[noreturn]] void CrashWith(bool armed, bool tooLong) {
  rlimit noCore{};
  setrlimit(RLIMIT_CORE, &noCore);
  static SayingPort port;
  InstallSignalHandlers();
  AddCleanupHook(HookA);
  SetCrashReplayPort(&port, SayTraceLine);
  SetCrashReplayWrites(kFirst, 2);
  if (tooLong) {
    static std::vector<PortWrite> many(kMaxCrashWrites + 1, PortWrite{0x27A, 0x01, false});
    if (SetCrashReplayWrites(many.data(), many.size())) Say("[accepted]");
  } else {
    SetCrashReplayWrites(kSecond, 3);
  }
  ArmCrashReplay(armed);
  raise(SIGSEGV);
  _exit(0);
}

// The box's writes come first and their trace lines after them, so that no
// reader of the trace holds up the reset.
TEST(CrashReplay, ReplaysTheLastListThenTracesItBeforeTheCleanup) {
  EXPECT_EXIT(CrashWith(true, false), KilledBySignal(SIGSEGV),
              "^\\[37A=00\\]p\\[378=E6\\]p\\[37A=E4\\]<out 037A 00><out 0378 E6><out 037A E4>\\[A\\]$");
}

TEST(CrashReplay, UnarmedWritesNothing) { EXPECT_EXIT(CrashWith(false, false), KilledBySignal(SIGSEGV), "^\\[A\\]$"); }

TEST(CrashReplay, AListTooLongIsRefusedAndTheOldOneStays) {
  EXPECT_EXIT(CrashWith(true, true), KilledBySignal(SIGSEGV),
              "^\\[27A=00\\]p\\[278=E5\\]<out 027A 00><out 0278 E5>\\[A\\]$");
}

}  // namespace
}  // namespace qz
