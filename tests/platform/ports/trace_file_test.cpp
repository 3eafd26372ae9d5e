// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/trace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/append_file.h"
#include "platform/host/signals.h"
#include "platform/ports/port_gate.h"
#include "tests/support/tmux.h"

namespace qz {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TraceFileTest : public ::testing::Test {
 protected:
  TraceFileTest() {
    char dir[] = "/tmp/qztraceXXXXXX";
    dir_ = mkdtemp(dir);
    path = dir_ + "/trace.txt";
  }
  ~TraceFileTest() override {
    std::remove(path.c_str());
    rmdir(dir_.c_str());
  }
  std::unique_ptr<TraceFile> Open() {
    std::string error;
    auto trace = TraceFile::Open(path, "trace file", &error);
    EXPECT_NE(trace, nullptr) << error;
    return trace;
  }
  std::string path;

 private:
  std::string dir_;
};

TEST_F(TraceFileTest, WritesEveryKindOfLineExactly) {
  {
    auto trace = Open();
    trace->Out(0x37A, 0x04);
    trace->In(0x279, 0x5A);
    trace->Out(0x3BC, 0xE7);
    trace->Delay(1);
    trace->Delay(200);
    trace->DelayLong();
    trace->DelayShort();
    trace->Tone(0x2E9C);
    trace->Tone(0x0BA6);
  }
  EXPECT_EQ(ReadAll(path),
            "out 037A 04\nin 0279 5A\nout 03BC E7\ndelay 1\ndelay 200\ndelay long\ndelay short\n"
            "tone 2E9C\ntone 0BA6\n");
}

TEST_F(TraceFileTest, LinesStayInMemoryUntilFlushed) {
  auto trace = Open();
  trace->Out(0x378, 0x01);
  EXPECT_EQ(ReadAll(path), "") << "buffered, not written per line";
  trace->Flush();
  EXPECT_EQ(ReadAll(path), "out 0378 01\n");
  trace->Out(0x378, 0x02);
  trace->Flush();
  EXPECT_EQ(ReadAll(path), "out 0378 01\nout 0378 02\n") << "a flush appends, never rewrites";
}

TEST_F(TraceFileTest, MoreThanTheBufferHoldsArrivesWholeAndInOrder) {
  const int lines = static_cast<int>(TraceFile::kBufferSize / 12) * 3 + 7;  // "out PPPP VV\n" is 12 bytes
  {
    auto trace = Open();
    // At a port's pace (a millisecond every thousand lines), which the writing thread keeps up with.
    for (int i = 0; i < lines; ++i) {
      trace->Out(static_cast<uint16_t>(i >> 8), static_cast<uint8_t>(i));
      if (i % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const std::string text = ReadAll(path);
  ASSERT_EQ(text.size(), static_cast<size_t>(lines) * 12);
  for (int i = 0; i < lines; i += 4099) {
    char want[16];
    std::snprintf(want, sizeof want, "out %04X %02X\n", (i >> 8) & 0xFFFF, i & 0xFF);
    ASSERT_EQ(text.substr(static_cast<size_t>(i) * 12, 12), want) << "line " << i;
  }
}

TEST_F(TraceFileTest, AFileThatCannotBeCreatedIsAnError) {
  std::string error;
  EXPECT_EQ(TraceFile::Open("/nonexistent-dir/trace.txt", "the caller's name for it", &error), nullptr);
  EXPECT_EQ(error,
            "the caller's name for it '/nonexistent-dir/trace.txt': cannot create it: No such file or directory");
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(TraceFileTest, AFifoWithoutAReaderIsRefusedAtOnce) {
  const std::string fifo = path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_EQ(TraceFile::Open(fifo, "trace file", &error), nullptr);
  EXPECT_EQ(error, "trace file '" + fifo + "': no process reads this FIFO; start its reader first");
  std::remove(fifo.c_str());
  auto trace = Open();
  EXPECT_NE(trace, nullptr) << "a refused FIFO leaves no trace open";
}

TEST_F(TraceFileTest, OnlyOneTraceFileAtATime) {
  auto first = Open();
  std::string error;
  EXPECT_EQ(TraceFile::Open(path + ".2", "trace file", &error), nullptr);
  EXPECT_FALSE(error.empty());
  first.reset();
  auto again = TraceFile::Open(path + ".2", "trace file", &error);
  EXPECT_NE(again, nullptr) << "free again once closed";
  again.reset();
  std::remove((path + ".2").c_str());
}

// A port that counts its accesses into a pipe, so the parent knows the
// child is under way; it takes a millisecond every thousand, as a port's
// waits do, so that the trace's writer keeps up.
class CountingPort : public PortIo {
 public:
  explicit CountingPort(int fd) : fd_(fd) {}
  void Out(uint16_t, uint8_t) override {
    if (++count_ == 5000) {
      const char c = 'x';
      if (write(fd_, &c, 1) != 1) _exit(3);
    }
    if (count_ % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override {}

 private:
  int fd_;
  int count_ = 0;
};

// The program's way: port accesses through the gate, a terminating signal
// that ends it at the next access. Every traced line must be in the file.
TEST_F(TraceFileTest, IsCompleteAfterSigterm) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    InstallSignalHandlers();
    std::string error;
    auto trace = TraceFile::Open(path, "trace file", &error);
    if (trace == nullptr) _exit(4);
    CountingPort backend(ready[1]);
    PortGate gate(backend, trace.get());
    for (uint32_t i = 0;; ++i) gate.Out(0x378, static_cast<uint8_t>(i));
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);

  const std::string text = ReadAll(path);
  ASSERT_GE(text.size(), 5000u * 12);
  ASSERT_EQ(text.size() % 12, 0u) << "no line cut off";
  for (size_t i = 0; i < text.size() / 12; ++i) {
    char want[16];
    std::snprintf(want, sizeof want, "out 0378 %02X\n", static_cast<unsigned>(i & 0xFF));
    ASSERT_EQ(text.compare(i * 12, 12, want), 0) << "line " << i << ": " << text.substr(i * 12, 12);
  }
}

// A clean-up hook that runs after the trace's own (one registered before
// the trace was opened) still gets its lines into the file.
TEST_F(TraceFileTest, ALineAddedAfterTheCleanUpStillReachesTheFile) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AddCleanupHook([] { TraceFile::AppendFromSignal("late hook", 9); });
    std::string error;
    auto trace = TraceFile::Open(path, "trace file", &error);
    if (trace == nullptr) _exit(4);
    TraceFile::AppendFromSignal("early", 5);
    RunCleanupHooks();
    TraceFile::AppendFromSignal("after", 5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(path), "early\nlate hook\nafter\n");
}

TEST_F(TraceFileTest, IsCompleteAfterACrash) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    InstallSignalHandlers();
    std::string error;
    auto trace = TraceFile::Open(path, "trace file", &error);
    if (trace == nullptr) _exit(4);
    for (int i = 0; i < 1000; ++i) trace->Delay(i + 1);
    raise(SIGSEGV);
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 4 || WEXITSTATUS(status) == 5));
  std::string want;
  for (int i = 0; i < 1000; ++i) want += "delay " + std::to_string(i + 1) + "\n";
  EXPECT_EQ(ReadAll(path), want);
}

TEST_F(TraceFileTest, IsCompleteAfterACrashWhileABufferIsBeingWritten) {
  const int lines = static_cast<int>(TraceFile::kBufferSize / 12) * 5 / 2;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    InstallSignalHandlers();
    std::string error;
    auto trace = TraceFile::Open(path, "trace file", &error);
    if (trace == nullptr) _exit(4);
    // At a port's pace (a millisecond every thousand lines), which the writing thread keeps up with.
    for (int i = 0; i < lines; ++i) {
      trace->Out(static_cast<uint16_t>(i >> 8), static_cast<uint8_t>(i));
      if (i % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    raise(SIGSEGV);
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
  const std::string text = ReadAll(path);
  ASSERT_EQ(text.size(), static_cast<size_t>(lines) * 12);
  for (int i = 0; i < lines; i += 997) {
    char want[16];
    std::snprintf(want, sizeof want, "out %04X %02X\n", (i >> 8) & 0xFFFF, i & 0xFF);
    ASSERT_EQ(text.substr(static_cast<size_t>(i) * 12, 12), want) << "line " << i;
  }
}

// In a death-test child: a trace into a pipe that nobody reads yet. The
// program goes on tracing while a full buffer waits to be written; once the
// pipe is read, everything arrives, in order.
[[noreturn]] void TraceIntoAStalledPipe() {
  int fds[2];
  if (pipe(fds) != 0) _exit(50);
  std::string error;
  auto trace = TraceFile::Open("/proc/self/fd/" + std::to_string(fds[1]), "trace file", &error);
  if (trace == nullptr) _exit(51);
  alarm(20);  // a program held up by the pipe dies of it
  const int lines = static_cast<int>(TraceFile::kBufferSize / 12) * 3 / 2;
  for (int i = 0; i < lines; ++i) trace->Out(0x378, static_cast<uint8_t>(i));
  alarm(0);
  std::string text;
  std::thread reader([&] {
    char chunk[65536];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  });
  trace.reset();
  close(fds[1]);
  reader.join();
  if (text.size() != static_cast<size_t>(lines) * 12) _exit(52);
  for (int i = 0; i < lines; ++i) {
    char want[16];
    std::snprintf(want, sizeof want, "out 0378 %02X\n", static_cast<unsigned>(i & 0xFF));
    if (text.compare(static_cast<size_t>(i) * 12, 12, want) != 0) _exit(53);
  }
  _exit(0);
}

TEST_F(TraceFileTest, ASlowFileDoesNotHoldUpTheProgram) {
  EXPECT_EXIT(TraceIntoAStalledPipe(), ::testing::ExitedWithCode(0), "");
}

// In a death-test child: a pipe that nobody reads, and more lines than both
// buffers hold. No line waits for the pipe: the trace asks for the run's end
// once the box is at rest, naming its file, and then stops rather than leave
// a gap; the lines kept arrive whole and in order.
[[noreturn]] void TraceFarPastAStalledPipe() {
  int fds[2];
  if (pipe(fds) != 0) _exit(50);
  std::string error;
  auto trace = TraceFile::Open("/proc/self/fd/" + std::to_string(fds[1]), "trace file", &error);
  if (trace == nullptr) _exit(51);
  alarm(20);  // a program held up by the pipe dies of it
  const int lines = static_cast<int>(TraceFile::kBufferSize / 12) * 4;
  for (int i = 0; i < lines; ++i) trace->Out(0x378, static_cast<uint8_t>(i));
  alarm(0);
  const char* why = EndAtRestReason();
  if (why == nullptr || std::string(why).find("port trace to '/proc/self/fd/") == std::string::npos) _exit(52);
  if (!trace->Stopped()) _exit(53);
  std::string text;
  std::thread reader([&] {
    char chunk[65536];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  });
  trace.reset();
  close(fds[1]);
  reader.join();
  if (text.empty() || text.size() % 12 != 0) _exit(54);
  for (size_t i = 0; i < text.size() / 12; ++i) {
    char want[16];
    std::snprintf(want, sizeof want, "out 0378 %02X\n", static_cast<unsigned>(i & 0xFF));
    if (text.compare(i * 12, 12, want) != 0) _exit(55);
  }
  _exit(0);
}

TEST_F(TraceFileTest, AStalledReaderNeverHoldsUpTheProgramAndAsksForTheEnd) {
  EXPECT_EXIT(TraceFarPastAStalledPipe(), ::testing::ExitedWithCode(0),
              "port trace to .* stopped early: the reader did not keep up with the run");
}

// In a death-test child: a crash while the trace's pipe is read by nobody
// (its writer stuck on a full pipe, a whole buffer waiting behind it). The
// write-out on the way out gives up within its bound, says why, and the
// process dies of the crash instead of hanging there.
[[noreturn]] void CrashWithAStalledPipe() {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  int fds[2];
  if (pipe(fds) != 0) _exit(50);
  InstallSignalHandlers();
  std::string error;
  auto trace = TraceFile::Open("/proc/self/fd/" + std::to_string(fds[1]), "trace file", &error);
  if (trace == nullptr) _exit(51);
  const int lines = static_cast<int>(TraceFile::kBufferSize / 12) * 3 / 2;
  for (int i = 0; i < lines; ++i) trace->Out(0x378, static_cast<uint8_t>(i));
  alarm(20);  // the flush that never ends dies of this instead
  raise(SIGSEGV);
  _exit(52);
}

TEST_F(TraceFileTest, ACrashDoesNotWaitLongForAStalledReader) {
  EXPECT_EXIT(CrashWithAStalledPipe(), ::testing::KilledBySignal(SIGSEGV),
              "port trace to .* stopped early: the reader did not take the rest within 0.06 s of the box's reset");
}

// A write that fails stops the trace there: the program goes on, whatever
// signal the kernel raises for it, and says so on stderr, once, at the end.
struct FailingWrite {
  const char* name;
  const char* reason;
};

void PrintTo(const FailingWrite& w, std::ostream* os) { *os << w.name << ": " << w.reason; }

std::string FailingWriteName(const ::testing::TestParamInfo<FailingWrite>& info) { return info.param.name; }

class TraceWriteFailure : public TraceFileTest, public ::testing::WithParamInterface<FailingWrite> {};

// In the death-test child: a trace whose file cannot take it all.
[[noreturn]] void TraceUntilAWriteFails(const std::string& kind, const std::string& filePath) {
  InstallSignalHandlers();
  std::string target = filePath;
  if (kind == "ReaderGone") {
    int fds[2];
    if (pipe(fds) != 0) _exit(50);
    close(fds[0]);
    target = "/proc/self/fd/" + std::to_string(fds[1]);
  } else if (kind == "DiskFull") {
    target = "/dev/full";
  } else {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::string error;
  auto trace = TraceFile::Open(target, "trace file", &error);
  if (trace == nullptr) _exit(51);
  const int lines = static_cast<int>(TraceFile::kBufferSize / 12) * 3;
  // Written out as it goes, so that the write's own failure stops the trace
  // (not a buffer that fills while the writing thread has yet to run).
  for (int i = 0; i < lines; ++i) {
    trace->Out(0x378, static_cast<uint8_t>(i));
    if (i % 1000 == 999) trace->Flush();
  }
  if (!trace->Stopped()) _exit(52);
  trace->Flush();
  trace.reset();
  RunCleanupHooks();
  _exit(7);
}

TEST_P(TraceWriteFailure, StopsTheTraceNotTheProgramAndSaysSoOnce) {
  const std::string pattern =
      std::string("^qzcheck: the port trace to '[^\n]*' stopped early: [^\n]*\\(") + GetParam().reason + "\\)\n$";
  EXPECT_EXIT(TraceUntilAWriteFails(GetParam().name, path), ::testing::ExitedWithCode(7), pattern);
}

TEST_F(TraceFileTest, PastTheFileSizeLimitTheFileHoldsWhatFitted) {
  EXPECT_EXIT(TraceUntilAWriteFails("SizeLimit", path), ::testing::ExitedWithCode(7), "EFBIG");
  const std::string text = ReadAll(path);
  ASSERT_EQ(text.size(), 100000u);
  EXPECT_EQ(text.substr(0, 24), "out 0378 00\nout 0378 01\n");
}

INSTANTIATE_TEST_SUITE_P(Writes, TraceWriteFailure,
                         ::testing::Values(FailingWrite{"ReaderGone", "EPIPE"}, FailingWrite{"DiskFull", "ENOSPC"},
                                           FailingWrite{"SizeLimit", "EFBIG"}),
                         FailingWriteName);

// The trace and the report say which file and why, in one line.
TEST(OutputFile, TheTraceAndTheReportRefuseAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link another user's needs root";
  test::TempDir top;
  const std::string folder = top.path() + "/tmp";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  top.Write("victim", "keep\n");
  // A link there that another user made (the tests run as root).
  ASSERT_EQ(symlink((top.path() + "/victim").c_str(), (folder + "/t").c_str()), 0);
  ASSERT_EQ(lchown((folder + "/t").c_str(), 4321, 4321), 0);
  std::string error;
  EXPECT_EQ(TraceFile::Open(folder + "/t", "trace file", &error), nullptr);
  EXPECT_EQ(error, "trace file '" + folder + "/t' is a symbolic link in a folder that others can write; not followed");
  EXPECT_EQ(AppendFile::Open(folder + "/t", "report file", &error), nullptr);
  EXPECT_EQ(error, "report file '" + folder + "/t' is a symbolic link in a folder that others can write; not followed");
  EXPECT_EQ(top.Read("victim"), "keep\n");
}

}  // namespace
}  // namespace qz
