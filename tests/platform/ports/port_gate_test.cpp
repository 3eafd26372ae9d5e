// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/port_gate.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/signals.h"
#include "tests/support/port_doubles.h"

namespace qz {
namespace {

// A backend that writes its accesses into the same log as the trace, so
// that the order of the two shows.
class LoggingPort : public PortIo {
 public:
  explicit LoggingPort(std::vector<std::string>& log) : log_(log) {}
  void Out(uint16_t, uint8_t) override { log_.push_back("backend out"); }
  uint8_t In(uint16_t) override {
    log_.push_back("backend in");
    return 0x5A;
  }
  void IoPause() override { log_.push_back("backend pause"); }

 private:
  std::vector<std::string>& log_;
};

TEST(PortGate, TracesWritesBeforeAndReadsAfterTheAccess) {
  test::RecordingTrace trace;
  std::vector<std::string>& log = trace.lines;
  LoggingPort backend(log);
  PortGate gate(backend, &trace);
  gate.Out(0x37A, 0x04);
  gate.IoPause();
  EXPECT_EQ(gate.In(0x379), 0x5A);
  EXPECT_EQ(log, (std::vector<std::string>{"out 037A 04", "backend out", "backend pause", "backend in", "in 0379 5A"}));
}

TEST(PortGate, WorksWithoutATrace) {
  std::vector<std::string> log;
  LoggingPort backend(log);
  PortGate gate(backend);
  gate.Out(0x378, 0x01);
  EXPECT_EQ(gate.In(0x379), 0x5A);
  EXPECT_EQ(log, (std::vector<std::string>{"backend out", "backend in"}));
}

// A pending terminating signal is taken before the access: the backend
// never sees it.
class ForbiddenPort : public PortIo {
 public:
  void Out(uint16_t, uint8_t) override { _exit(1); }
  uint8_t In(uint16_t) override { _exit(1); }
  void IoPause() override {}
};

TEST(PortGate, APendingSignalEndsTheProgramBeforeTheAccess) {
  for (bool read : {false, true}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetTerminationHandler([](int sig) { _exit(sig == SIGTERM ? 42 : 2); });
      InstallSignalHandlers();
      raise(SIGTERM);
      ForbiddenPort backend;
      PortGate gate(backend);
      if (read) {
        gate.In(0x379);
      } else {
        gate.Out(0x37A, 0x00);
      }
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << (read ? "In" : "Out");
  }
}

// Counts what reaches the box, so that a child can tell its parent.
class CountingPort : public PortIo {
 public:
  static inline int pulseEnds = 0;
  void Out(uint16_t port, uint8_t value) override {
    if (port == 0x37A && value == 0x00) ++pulseEnds;
  }
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override {}
};

TEST(PortGate, ASignalDuringADataWritePulseWaitsForThePulseToEnd) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetTerminationHandler([](int) { _exit(CountingPort::pulseEnds == 1 ? 42 : 43); });
    InstallSignalHandlers();
    CountingPort backend;
    PortGate gate(backend);
    gate.Out(0x378, 0x55);
    gate.Out(0x37A, 0x02);  // data write pulse begins
    raise(SIGTERM);
    gate.Out(0x37A, 0x00);  // ...and must end before the signal is taken
    gate.Out(0x378, 0xE5);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace qz
