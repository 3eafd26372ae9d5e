// SPDX-License-Identifier: GPL-2.0-or-later
// A crash in one of the writers' threads (the report's, the trace's) while
// a step drives the box: the program's own thread never touches the port
// again, the box is left reset, and no record or result follows the crash.
// Each case runs the self-test loop in a child process whose port writes go
// to the simulated box and, with the thread that made each, into memory the
// test shares with it, so that the box's state at death can be rebuilt.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/port_backends.h"
#include "app/session.h"
#include "link/link.h"
#include "platform/host/append_file.h"
#include "platform/host/signals.h"
#include "platform/host/write_behind.h"
#include "platform/ports/crash_replay.h"
#include "platform/ports/port_gate.h"
#include "platform/ports/trace_file.h"
#include "platform/terminal/output_stream.h"
#include "report/report.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/support/fakes.h"
#include "tests/support/param_names.h"
#include "tests/support/register_ops.h"

namespace qz {
namespace {

struct Write {
  int thread;
  uint16_t port;
  uint8_t value;
};

// What the child leaves for the test: every port write in order, and the
// write at which the signal was sent.
struct SharedLog {
  static constexpr uint32_t kCapacity = 1u << 18;
  std::atomic<uint32_t> count;
  std::atomic<uint32_t> signalledAt;
  std::atomic<int> mainThread;
  Write writes[kCapacity];
};

int ThreadNamed(const std::string& name) {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  int found = 0;
  while (const dirent* e = readdir(dir)) {
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) found = std::atoi(e->d_name);
  }
  closedir(dir);
  return found;
}

// The box, with each write logged; a crash signal goes to the named thread
// once the box has been driven for a while and a switch of it is on.
class LoggedBox : public PortIo {
 public:
  LoggedBox(sim::SimulatedProgrammer& box, SharedLog& log, std::string target)
      : box_(box), log_(log), target_(std::move(target)) {}
  void Out(uint16_t port, uint8_t value) override {
    const uint32_t at = log_.count.load();
    if (at < SharedLog::kCapacity) {
      log_.writes[at] = {static_cast<int>(syscall(SYS_gettid)), port, value};
      log_.count.store(at + 1);
    }
    box_.Out(port, value);
    // The virtual clock runs the loop far faster than a port; a pause now and
    // then keeps the trace at a pace its writer meets, so that the run is not
    // stopped for a writer that cannot keep up before the crash comes.
    if (at % 64 == 0) usleep(100);
    if (!fired_ && at >= kDriveFirst && !box_.AllSwitchesOff()) {
      fired_ = true;
      log_.signalledAt.store(at);
      syscall(SYS_tgkill, getpid(), ThreadNamed(target_), SIGSEGV);
    }
  }
  uint8_t In(uint16_t port) override { return box_.In(port); }
  void IoPause() override {}

 private:
  static constexpr uint32_t kDriveFirst = 20000;  // into the loop's second pass
  sim::SimulatedProgrammer& box_;
  SharedLog& log_;
  std::string target_;
  bool fired_ = false;
};

// The session as main builds it for --self-test --loop with a report and a
// trace, on a virtual clock and the logged box; never returns.
[[noreturn]] void RunLoopCrashingIn(const std::string& thread, const std::string& dir, SharedLog& log) {
  rlimit noCore{};
  setrlimit(RLIMIT_CORE, &noCore);
  log.mainThread.store(static_cast<int>(syscall(SYS_gettid)));
  test::FakeClock clock;
  std::string error;
  sim::SimulatedProgrammer box(*sim::ParseOptions("", &error), clock);
  LoggedBox port(box, log, thread);
  const int outFd = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FdOutputStream out(outFd);
  test::RecordingStream err;
  test::RecordingSpeaker speaker;
  test::FakeEnvironment env;
  env.vars["QZCHECK_PORT"] = "sim";
  env.vars["QZCHECK_TRACE"] = dir + "/t";
  test::MemoryFiles files;
  test::FakeProcess process;
  test::FakeWallClock wallClock;
  SessionHost host{.env = env,
                   .files = files,
                   .clock = clock,
                   .wallClock = wallClock,
                   .shareScheduling = nullptr,
                   .atWaitEnd = nullptr,
                   .duringWaits = nullptr,
                   .port = &port};
  const std::string report = "--report=" + dir + "/r";
  const char* args[] = {"qzcheck", "--self-test", "--loop", report.c_str()};
  const std::optional<CommandLine> line = ParseCommandLine(4, args, &error);
  std::vector<std::string> errors;
  const std::unique_ptr<Session> session = line ? OpenSession(*line, ProgramPortBackends(), host, &errors) : nullptr;
  if (!session) _exit(100);
  session->Start(process, speaker);
  InstallSignalHandlers();
  RunBatchSelfTest(*session, out, err);
  _exit(101);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HelperCrash : public ::testing::TestWithParam<std::string> {};

TEST_P(HelperCrash, LeavesTheBoxResetAndNothingAfterTheCrash) {
  char dirTemplate[] = "/tmp/qz-helper-crash-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  void* shared = mmap(nullptr, sizeof(SharedLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  SharedLog& log = *new (shared) SharedLog();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) RunLoopCrashingIn(GetParam(), dir, log);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;

  const uint32_t count = log.count.load();
  ASSERT_LT(count, SharedLog::kCapacity);
  ASSERT_GT(log.signalledAt.load(), 0u) << "the signal was sent";
  const int mainThread = log.mainThread.load();
  // The crash's writes come from the crashing thread; from the first of them
  // on, the program's thread wrote nothing.
  uint32_t firstOfCrash = count;
  for (uint32_t i = 0; i < count; ++i) {
    if (log.writes[i].thread != mainThread) {
      firstOfCrash = i;
      break;
    }
  }
  ASSERT_LT(firstOfCrash, count) << "the crash reset the box";
  for (uint32_t i = firstOfCrash; i < count; ++i) {
    ASSERT_NE(log.writes[i].thread, mainThread) << "write " << i << " of " << count << " came after the crash's reset";
  }

  // The box as it was at death: every write replayed into a fresh one.
  test::FakeClock clock;
  std::string error;
  sim::SimulatedProgrammer box(*sim::ParseOptions("", &error), clock);
  for (uint32_t i = 0; i < count; ++i) box.Out(log.writes[i].port, log.writes[i].value);
  EXPECT_TRUE(box.AllSwitchesOff()) << "a switch of the box was left on";

  // The records: the steps that passed before the crash, no verdict after it.
  const std::string records = ReadAll(dir + "/r");
  EXPECT_EQ(records.find("\"event\":\"end\""), std::string::npos) << records.substr(records.size() - 400);
  EXPECT_EQ(records.find("\"result\":\"bad\""), std::string::npos);
  EXPECT_EQ(ReadAll(dir + "/out").find("FAIL"), std::string::npos);
  // The trace ends with the crash's reset and the idled port.
  std::vector<std::string> trace;
  std::istringstream lines(ReadAll(dir + "/t"));
  for (std::string l; std::getline(lines, l);) trace.push_back(l);
  const std::vector<std::string> ops = test::RegisterOps(trace, 0x278);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back(), "ctrl E4");

  munmap(shared, sizeof(SharedLog));
  for (const char* name : {"/t", "/r", "/out"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Threads, HelperCrash, ::testing::Values("qz-report", "qz-trace"),
                         [](const auto& info) { return test::ParamName(info.param); });

}  // namespace
}  // namespace qz
