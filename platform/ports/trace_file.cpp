// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/trace_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/host/output_file.h"
#include "platform/host/quote.h"
#include "platform/host/signals.h"
#include "platform/ports/trace_format.h"

namespace qz {

namespace {

// Two buffers in static storage, so that the clean-up hook, which may run in a
// signal handler, reaches them without any object: the program fills one
// while a thread of the trace's own writes the other out.
char buffers[2][TraceFile::kBufferSize];
// Bytes of complete lines in each buffer, and how many of them are written.
std::atomic<size_t> filled[2];
std::atomic<size_t> written[2];
std::atomic<int> traceFd{-1};
// The errno of the write that stopped the trace (0: none), and whether its
// stderr line is out.
std::atomic<int> stopError{0};
std::atomic<bool> stopReported{false};
// Set once the clean-up hook has written the buffer out on the way out: a
// line added after it (another hook's) is written at once.
std::atomic<bool> drained{false};
// The file's name for that line, cut to fit.
char tracePath[512];

// Which buffer takes the lines (bit 0), and what becomes of the other one
// (the bits above): one word, so that a clean-up hook sees both at once.
enum Handed : unsigned { kFree = 0, kQueued = 1, kWriting = 2, kTaken = 3 };
std::atomic<unsigned> bufferState{0};
unsigned Current(unsigned state) { return state & 1u; }
unsigned HandedOf(unsigned state) { return state >> 1; }
unsigned State(unsigned current, unsigned handed) { return current | handed << 1; }
// The writing thread's id, so that a crash in it does not wait for itself.
std::atomic<pid_t> writerTid{0};
// On a crash the trace is written out within this time, and not past it: a
// reader that takes its lines slowly must not hold up the end.
constexpr int64_t kCrashFlushNs = 2'000'000'000;
// The monotonic time the write-out gives up at (0: none, it waits as long as
// the file takes).
std::atomic<int64_t> flushDeadlineNs{0};

static_assert(std::atomic<size_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The reasons a trace write fails, as fixed texts: strerror is not
// async-signal-safe, and the line may be written from a signal handler.
const char* WriteErrorText(int err) {
  switch (err) {
    case EPIPE:
      return "the reading end was closed (EPIPE)";
    case EFBIG:
      return "the file size limit was reached (EFBIG)";
    case ENOSPC:
      return "no space left on the device (ENOSPC)";
    case EDQUOT:
      return "the disk quota was exceeded (EDQUOT)";
    case EIO:
      return "input/output error (EIO)";
    case ETIMEDOUT:
      return "the reader did not take it within 2 s of a crash";
    default:
      return "the write failed";
  }
}

void WriteStderr(const char* text) {
  size_t size = std::strlen(text);
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

// The one stderr line of a trace that stopped early. Async-signal-safe.
void ReportStop() {
  const int err = stopError.load();
  if (err == 0 || stopReported.exchange(true)) return;
  WriteStderr("qzcheck: the port trace to ");
  WriteStderr(tracePath);
  WriteStderr(" stopped early: ");
  WriteStderr(WriteErrorText(err));
  WriteStderr("\n");
}

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// With a deadline set, waits for the file to take more until then; false
// when the deadline has passed (the trace stops there).
bool WaitWithinDeadline(int fd) {
  const int64_t left = flushDeadlineNs.load() - NowNs();
  if (left <= 0) return false;
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, static_cast<int>(left / 1'000'000) + 1) > 0 || NowNs() < flushDeadlineNs.load();
}

// Writes out the lines of buffer b with write(2) only: async-signal-safe.
void WriteOut(unsigned b) {
  const int fd = traceFd.load();
  if (fd < 0) return;
  const size_t end = filled[b].load();
  size_t from = written[b].load();
  while (from < end && stopError.load() == 0) {
    const ssize_t n = ::write(fd, buffers[b] + from, end - from);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && flushDeadlineNs.load() != 0) {
      if (WaitWithinDeadline(fd)) continue;
      stopError.store(ETIMEDOUT);
      break;
    }
    if (n <= 0) {
      // Nothing more goes to this file: the trace ends at the last whole write.
      stopError.store(n < 0 && errno != 0 ? errno : EIO);
      break;
    }
    from += static_cast<size_t>(n);
    written[b].store(from);
  }
  // Emptied in this order: a hook between the two stores finds nothing to do.
  filled[b].store(0);
  written[b].store(0);
}

// The writing thread sleeps on these; the hooks never touch them.
std::mutex handMutex;
std::condition_variable handChanged;
bool writerStop = false;

void NotifyHandChanged() {
  { std::lock_guard<std::mutex> lock(handMutex); }
  handChanged.notify_all();
}

// The writing thread: each buffer handed over, written out, given back.
void WriterLoop() {
  writerTid.store(static_cast<pid_t>(syscall(SYS_gettid)));
  std::unique_lock<std::mutex> lock(handMutex);
  for (;;) {
    handChanged.wait(lock, [] { return writerStop || HandedOf(bufferState.load()) == kQueued; });
    unsigned state = bufferState.load();
    if (HandedOf(state) != kQueued) return;  // stopped, nothing handed over
    if (!bufferState.compare_exchange_strong(state, State(Current(state), kWriting))) continue;
    lock.unlock();
    WriteOut(1u - Current(state));
    bufferState.store(State(Current(state), kFree));
    lock.lock();
    handChanged.notify_all();
  }
}

// Everything traced, in order, written out now from wherever it is called (a
// signal handler included): the buffer handed over, then the one being filled.
// Async-signal-safe.
void WriteAll() {
  const bool onWriter = writerTid.load() == static_cast<pid_t>(syscall(SYS_gettid));
  for (int waited = 0;; ++waited) {
    unsigned state = bufferState.load();
    const unsigned handed = HandedOf(state);
    if (handed == kFree) break;
    if (handed == kQueued || (handed == kWriting && onWriter)) {
      if (!bufferState.compare_exchange_strong(state, State(Current(state), kTaken))) continue;
      WriteOut(1u - Current(state));
      bufferState.store(State(Current(state), kFree));
      break;
    }
    // The writing thread is at it (or another hook): give it up to 10 s, or
    // what is left of a crash's time.
    if (waited >= 10000) return;
    if (const int64_t deadline = flushDeadlineNs.load(); deadline != 0 && NowNs() >= deadline) {
      int none = 0;
      stopError.compare_exchange_strong(none, ETIMEDOUT);
      return;
    }
    const timespec ms{0, 1'000'000};
    nanosleep(&ms, nullptr);
  }
  WriteOut(Current(bufferState.load()));
}

// Hands the full buffer over to the writing thread, once the one before it is
// written, and goes on with the other buffer.
void HandOver() {
  {
    std::unique_lock<std::mutex> lock(handMutex);
    handChanged.wait(lock, [] { return HandedOf(bufferState.load()) == kFree; });
  }
  unsigned state = bufferState.load();
  // Only the program's thread changes a free state: this cannot fail.
  bufferState.compare_exchange_strong(state, State(1u - Current(state), kQueued));
  NotifyHandChanged();
}

void Append(const char* text, size_t size) {
  // After a crash elsewhere the trace ends with the crash's own lines.
  if (CrashUnderWay()) ParkIfCrashElsewhere();
  if (stopError.load() != 0) return;
  const size_t need = size + 1;
  unsigned b = Current(bufferState.load());
  if (filled[b].load() + need > TraceFile::kBufferSize) {
    HandOver();
    b = Current(bufferState.load());
  }
  const size_t at = filled[b].load();
  if (at + need > TraceFile::kBufferSize) return;  // longer than the whole buffer: never happens
  std::memcpy(buffers[b] + at, text, size);
  buffers[b][at + size] = '\n';
  // Only now is the line part of what a clean-up hook writes out.
  filled[b].store(at + need);
}

// Appends from a signal handler (the crash reset): a full buffer is written
// out on the spot, since a handler cannot wait for the writing thread.
void AppendInHandler(const char* text, size_t size) {
  if (stopError.load() != 0) return;
  const size_t need = size + 1;
  if (filled[Current(bufferState.load())].load() + need > TraceFile::kBufferSize) WriteAll();
  const unsigned b = Current(bufferState.load());
  const size_t at = filled[b].load();
  if (at + need > TraceFile::kBufferSize) return;
  std::memcpy(buffers[b] + at, text, size);
  buffers[b][at + size] = '\n';
  filled[b].store(at + need);
}

void FlushHook() {
  const int saved = errno;
  if (CrashUnderWay()) {
    // Bounded: the file's writes stop blocking, and the write-out ends by the deadline.
    flushDeadlineNs.store(NowNs() + kCrashFlushNs);
    const int fd = traceFd.load();
    if (const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1; flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  drained.store(true);
  WriteAll();
  ReportStop();
  errno = saved;
}

}  // namespace

std::unique_ptr<TraceFile> TraceFile::Open(const std::string& path, std::string_view what, std::string* error,
                                           std::function<void()> atThreadStart) {
  const std::string quoted = QuoteForMessage(path);
  const std::string label = std::string(what) + " " + quoted;
  if (traceFd.load() >= 0) {
    *error = label + ": a trace file is already open";
    return nullptr;
  }
  // Opened without blocking, so that a FIFO with no reader is refused at once
  // (ENXIO) rather than hanging before anything shows; the writes then block.
  // A link or a file another user planted in a shared folder is refused.
  std::string refusal;
  const int fd = OpenOutputFile(path, 0, 0666, true, &refusal);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    if (!refusal.empty()) {
      *error = label + " " + refusal;
    } else if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      *error = label + ": no process reads this FIFO; start its reader first";
    } else {
      *error = label + ": cannot create it: " + std::strerror(err);
    }
    return nullptr;
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const size_t size = std::min(quoted.size(), sizeof tracePath - 1);
  std::memcpy(tracePath, quoted.data(), size);
  tracePath[size] = '\0';
  for (unsigned b = 0; b < 2; ++b) {
    filled[b].store(0);
    written[b].store(0);
  }
  bufferState.store(State(0, kFree));
  stopError.store(0);
  flushDeadlineNs.store(0);
  stopReported.store(false);
  writerStop = false;
  drained.store(false);
  traceFd.store(fd);
  ArmCleanupHook(FlushHook);
  std::unique_ptr<TraceFile> trace(new TraceFile());
  // The thread is born with every signal blocked but the crashes: the
  // terminating signals and the stops go to the program's thread, and a
  // SIGPIPE or SIGXFSZ of its failed write stays with it, unseen.
  sigset_t all, saved;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  trace->writer_ = std::thread([start = std::move(atThreadStart)] {
    pthread_setname_np(pthread_self(), "qz-trace");  // as ps and a core dump show it
    if (start) start();
    WriterLoop();
  });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return trace;
}

TraceFile::~TraceFile() {
  {
    std::lock_guard<std::mutex> lock(handMutex);
    writerStop = true;
  }
  handChanged.notify_all();
  writer_.join();
  writerTid.store(0);
  WriteAll();
  ReportStop();
  const int fd = traceFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void TraceFile::Flush() { WriteAll(); }

bool TraceFile::Stopped() const { return stopError.load() != 0; }

void TraceFile::AppendFromSignal(const char* text, size_t size) {
  if (traceFd.load() < 0) return;
  AppendInHandler(text, size);
  if (drained.load()) {
    const int saved = errno;
    WriteAll();
    errno = saved;
  }
}

void TraceFile::Line(const std::string& text) { Append(text.data(), text.size()); }

void TraceFile::Out(uint16_t port, uint8_t value) { Line(TraceOutLine(port, value)); }
void TraceFile::In(uint16_t port, uint8_t value) { Line(TraceInLine(port, value)); }
void TraceFile::Delay(int units) { Line(TraceDelayLine(units)); }
void TraceFile::DelayLong() { Line(kTraceDelayLong); }
void TraceFile::DelayShort() { Line(kTraceDelayShort); }
void TraceFile::Tone(uint16_t divisor) { Line(TraceToneLine(divisor)); }

}  // namespace qz
