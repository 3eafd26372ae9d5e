// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary in a loop whose trace or report goes to a FIFO that its
// reader takes slowly or never: the run ends by itself once the writer cannot
// keep up, and a terminating signal or a crash ends it as promptly as ever.
// The box's state is rebuilt from the simulated box's own record of the port
// writes (sim:record=FILE), which no reader of the program's files can hold up.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/child.h"
#include "tests/support/host_doubles.h"
#include "tests/support/param_names.h"

namespace qz::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

struct StallCase {
  const char* name;
  bool report;         // the report's FIFO (else the trace's)
  int bytesPerSecond;  // what the reader takes; 0: nothing
  int sig;             // 0: none, the run ends by itself
  const char* thread;  // the crash's thread ("" the program's own)
};

void PrintTo(const StallCase& c, std::ostream* os) {
  *os << c.name << ": " << (c.report ? "report" : "trace") << ", reader " << c.bytesPerSecond << " B/s, signal "
      << c.sig << (c.thread[0] != '\0' ? " to " : "") << c.thread;
}

// The reader of the FIFO: its pipe cut to one page, so that the loop fills it
// soon, then a few bytes every tenth of a second, or none.
class SlowReader {
 public:
  SlowReader(const std::string& path, int bytesPerSecond) {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd_ < 0) return;
    fcntl(fd_, F_SETPIPE_SZ, 4096);
    thread_ = std::thread([this, bytesPerSecond] {
      char chunk[4096];
      while (!stop_.load()) {
        std::this_thread::sleep_for(milliseconds(100));
        if (bytesPerSecond > 0) {
          const ssize_t n = read(fd_, chunk, std::min<size_t>(sizeof chunk, bytesPerSecond / 10));
          (void)n;
        }
      }
    });
  }
  ~SlowReader() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct PortWriteRecord {
  int64_t ns;
  int thread;
  uint16_t port;
  uint8_t value;
};

std::vector<PortWriteRecord> ReadRecord(const std::string& path) {
  std::vector<PortWriteRecord> writes;
  for (const std::string& line : ReadLines(path)) {
    long long ns = 0;
    int thread = 0;
    unsigned port = 0, value = 0;
    if (std::sscanf(line.c_str(), "%lld %d %x %x", &ns, &thread, &port, &value) == 4) {
      writes.push_back({ns, thread, static_cast<uint16_t>(port), static_cast<uint8_t>(value)});
    }
  }
  return writes;
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The kernel's id of the program's thread by that name (its own: the process id).
int ThreadOf(pid_t pid, const std::string& name) {
  if (name.empty()) return pid;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return std::atoi(task.path().filename().c_str());
  }
  return 0;
}

class StalledReaderEndToEnd : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledReaderEndToEnd, NeverHoldsTheBox) {
  const StallCase& c = GetParam();
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SlowReader reader(fifo, c.bytesPerSecond);
  ASSERT_TRUE(reader.ok());
  const std::string writer = c.report ? "--report=fifo" : "";
  ChildProcess run("QZCHECK_PORT=sim:record=rec " + std::string(c.report ? "" : "QZCHECK_TRACE=fifo ") +
                       "sh -c 'ulimit -c 0; exec " + QzcheckBinary() + " --self-test --loop --quiet " + writer +
                       "' >out 2>err",
                   dir.path());
  std::optional<int> status;
  int64_t signalledNs = 0;
  if (c.sig == 0) {
    // Every buffer fills; the run ends once the box is at rest.
    status = run.Wait(seconds(120));
  } else {
    // A buffer of the trace waits to be written out, or the report's writer
    // waits on its full pipe (as the kernel tells where the thread sleeps).
    const auto ready = [&] {
      if (!c.report) return dir.Read("out").find("Pass 1:") != std::string::npos;
      std::ifstream wchan("/proc/" + std::to_string(run.pid()) + "/task/" +
                          std::to_string(ThreadOf(run.pid(), "qz-report")) + "/wchan");
      std::string where;
      return std::getline(wchan, where) && where.find("pipe") != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(ready, seconds(60))) << dir.Read("out") << dir.Read("err");
    const int thread = ThreadOf(run.pid(), c.thread);
    ASSERT_GT(thread, 0) << c.thread;
    signalledNs = MonotonicNs();
    ASSERT_EQ(syscall(SYS_tgkill, run.pid(), thread, c.sig), 0);
    status = run.Wait(milliseconds(2500));
  }
  ASSERT_TRUE(status.has_value()) << "the process did not end\n" << dir.Read("err");
  const std::string err = dir.Read("err");
  if (c.sig == 0) {
    EXPECT_EQ(*status, 2) << err;
    EXPECT_NE(err.find((c.report ? "report file 'fifo'" : "port trace to 'fifo'") + std::string(" cannot keep up")),
              std::string::npos)
        << err;
  } else {
    EXPECT_EQ(*status, 128 + c.sig) << err;
  }
  // The trace is never cut without a word.
  if (!c.report) {
    EXPECT_NE(err.find("port trace to 'fifo' stopped early"), std::string::npos) << err;
  }

  // The box as the port left it, and when it was last switched off.
  const std::vector<PortWriteRecord> writes = ReadRecord(dir.path() + "/rec");
  ASSERT_FALSE(writes.empty());
  FakeClock clock;
  std::string error;
  sim::SimulatedProgrammer box(*sim::ParseOptions("", &error), clock);
  int64_t offSince = 0;  // the write from which on the box has been off
  for (const PortWriteRecord& w : writes) {
    box.Out(w.port, w.value);
    if (!box.AllSwitchesOff()) {
      offSince = 0;
    } else if (offSince == 0) {
      offSince = w.ns;
    }
  }
  EXPECT_TRUE(box.AllSwitchesOff()) << "a switch of the box was left on";
  if (c.sig != 0 && offSince > signalledNs) {
    // Due within 0.1 s; the bound leaves room for a loaded machine, far below a wait on the reader.
    EXPECT_LT(offSince - signalledNs, 1'000'000'000) << "the box was switched off late";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, StalledReaderEndToEnd,
    ::testing::Values(StallCase{"trace_never_read_ends_the_run", false, 0, 0, ""},
                      StallCase{"trace_read_slowly_ends_the_run", false, 2000, 0, ""},
                      StallCase{"trace_read_slowly_sigterm", false, 2000, SIGTERM, ""},
                      StallCase{"trace_never_read_sigint", false, 0, SIGINT, ""},
                      StallCase{"trace_read_slowly_sigsegv", false, 2000, SIGSEGV, ""},
                      StallCase{"trace_never_read_sigsegv_to_its_writer", false, 0, SIGSEGV, "qz-trace"},
                      StallCase{"report_never_read_ends_the_run", true, 0, 0, ""},
                      StallCase{"report_never_read_sigterm", true, 0, SIGTERM, ""},
                      StallCase{"report_never_read_sigint", true, 0, SIGINT, ""},
                      StallCase{"report_never_read_sigsegv_to_its_writer", true, 0, SIGSEGV, "qz-report"}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return ParamName(info.param.name); });

}  // namespace
}  // namespace qz::test
