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
// Why the trace stopped (0: it has not): the errno of the write that failed,
// or one of these.
constexpr int kCutAtEnd = -1;    // the end's short time passed with lines left
constexpr int kReaderIdle = -2;  // at the end the reader took nothing for a long time
constexpr int kFellBehind = -3;  // the reserve too was full: no line is added from there on
std::atomic<int> stopError{0};
// No line is added any more (the reserve was full); what was kept is still written.
std::atomic<bool> cut{false};
std::atomic<bool> stopReported{false};
// Set once the clean-up hook has written the buffer out on the way out: a
// line added after it (another hook's) is written at once.
std::atomic<bool> drained{false};
// The file's name for that line, cut to fit, and the line that ends the run
// once the trace falls behind.
char tracePath[512];
char behindLine[640];
std::atomic<bool> behind{false};

// Which buffer takes the lines (bit 0), and what becomes of the other one
// (the bits above): one word, so that a clean-up hook sees both at once.
enum Handed : unsigned { kFree = 0, kQueued = 1, kWriting = 2, kTaken = 3 };
std::atomic<unsigned> bufferState{0};
unsigned Current(unsigned state) { return state & 1u; }
unsigned HandedOf(unsigned state) { return state >> 1; }
unsigned State(unsigned current, unsigned handed) { return current | handed << 1; }
// The writing thread's id, so that a crash in it does not wait for itself.
std::atomic<pid_t> writerTid{0};
// A buffer is handed over once its lines reach this; the rest is the reserve
// that takes the lines while the other buffer is still being written, until
// the run has stopped with the box reset.
constexpr size_t kHandOverAt = TraceFile::kBufferSize - TraceFile::kReserve;
// At an end of the run's own (no signal, no crash) the write-out goes on as
// long as the reader takes something, and gives up after this long without.
constexpr int64_t kIdleReaderNs = 10'000'000'000;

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
    case kCutAtEnd:
      return "the reader did not take the rest within 0.06 s of the box's reset";
    case kReaderIdle:
      return "the reader took nothing for 10 s";
    case kFellBehind:
      return "the reader did not keep up with the run";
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
  const int err = stopError.load() != 0 ? stopError.load() : cut.load() ? kFellBehind : 0;
  if (err == 0 || stopReported.exchange(true)) return;
  WriteStderr("qzcheck: the port trace to ");
  WriteStderr(tracePath);
  WriteStderr(" stopped early: ");
  WriteStderr(WriteErrorText(err));
  WriteStderr("\n");
}

void Stop(int reason) {
  int none = 0;
  stopError.compare_exchange_strong(none, reason);
}

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Whether a write-out that waits for its reader may wait on: never past the
// end's deadline; at an end (`atEnd`) without one, not once the reader has
// taken nothing for kIdleReaderNs since `lastProgress`, and a terminating
// signal meanwhile starts the deadline. False stops the trace with the
// reason. Async-signal-safe.
bool MayWaitOn(int64_t lastProgress, bool atEnd) {
  if (atEnd && SignalPending()) LimitWriters();
  const int64_t deadline = WritersDeadlineNs();
  const int64_t now = NowNs();
  if (deadline != 0 && now >= deadline) {
    Stop(kCutAtEnd);
    return false;
  }
  if (atEnd && deadline == 0 && now - lastProgress >= kIdleReaderNs) {
    Stop(kReaderIdle);
    return false;
  }
  return true;
}

// The crash signals held off the calling thread for one write and its count,
// so that a crash handler in this thread never finds bytes written but not
// counted (it would write them again).
class CrashSignalsHeld {
 public:
  CrashSignalsHeld() {
    sigset_t crashes;
    sigemptyset(&crashes);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) sigaddset(&crashes, sig);
    pthread_sigmask(SIG_BLOCK, &crashes, &saved_);
  }
  ~CrashSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  CrashSignalsHeld(const CrashSignalsHeld&) = delete;
  CrashSignalsHeld& operator=(const CrashSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Writes out the lines of buffer b with write(2) only: async-signal-safe. The
// file never blocks (O_NONBLOCK); a full pipe is waited on with poll, within
// MayWaitOn's bounds.
void WriteOut(unsigned b, bool atEnd) {
  const int fd = traceFd.load();
  if (fd < 0) return;
  const size_t end = filled[b].load();
  int64_t lastProgress = NowNs();
  while (written[b].load() < end && stopError.load() == 0) {
    const size_t from = written[b].load();
    ssize_t n = 0;
    int err = 0;
    {
      const CrashSignalsHeld held;
      n = ::write(fd, buffers[b] + from, end - from);
      err = errno;
      if (n > 0) written[b].store(from + static_cast<size_t>(n));
    }
    if (n > 0) {
      lastProgress = NowNs();
      continue;
    }
    if (n < 0 && err == EINTR) continue;
    if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
      if (!MayWaitOn(lastProgress, atEnd)) break;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 20);
      continue;
    }
    // Nothing more goes to this file: the trace ends at the last whole write.
    Stop(n < 0 && err != 0 ? err : EIO);
    break;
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
    WriteOut(1u - Current(state), false);
    bufferState.store(State(Current(state), kFree));
    lock.lock();
    handChanged.notify_all();
  }
}

// Everything traced, in order, written out now from wherever it is called (a
// signal handler included): the buffer handed over, then the one being filled.
// Waits for the writing thread and the reader only within MayWaitOn's bounds.
// Async-signal-safe.
void WriteAll() {
  const bool onWriter = writerTid.load() == static_cast<pid_t>(syscall(SYS_gettid));
  int64_t lastProgress = NowNs();
  size_t lastWritten = 0;
  for (;;) {
    unsigned state = bufferState.load();
    const unsigned handed = HandedOf(state);
    if (handed == kFree) break;
    if (handed == kQueued || (handed == kWriting && onWriter)) {
      if (!bufferState.compare_exchange_strong(state, State(Current(state), kTaken))) continue;
      WriteOut(1u - Current(state), true);
      bufferState.store(State(Current(state), kFree));
      break;
    }
    // The writing thread is at it (or another hook), as long as its reader
    // takes something and the end's time lasts.
    if (stopError.load() != 0) return;
    if (const size_t w = written[1u - Current(state)].load(); w != lastWritten) {
      lastWritten = w;
      lastProgress = NowNs();
    }
    if (!MayWaitOn(lastProgress, true)) return;
    const timespec ms{0, 1'000'000};
    nanosleep(&ms, nullptr);
  }
  WriteOut(Current(bufferState.load()), true);
}

// Hands the full buffer over to the writing thread, which is free.
void HandOver() {
  unsigned state = bufferState.load();
  // Only the program's thread changes a free state: this cannot fail.
  bufferState.compare_exchange_strong(state, State(1u - Current(state), kQueued));
  NotifyHandChanged();
}

// Adds a line to the buffer being filled, never waiting: a full buffer is
// handed over when the other one is written; while it is not, the line goes
// into the reserve and the run is asked to end once the box is at rest. With
// the reserve full too the trace stops there (and says so at the end) rather
// than leave a gap.
void Put(const char* text, size_t size, bool mayHandOver) {
  if (stopError.load() != 0 || cut.load()) return;
  const size_t need = size + 1;
  unsigned b = Current(bufferState.load());
  if (filled[b].load() + need > kHandOverAt) {
    if (mayHandOver && HandedOf(bufferState.load()) == kFree) {
      HandOver();
      b = Current(bufferState.load());
    } else if (!behind.exchange(true)) {
      RequestEndAtRest(behindLine);
    }
  }
  const size_t at = filled[b].load();
  if (at + need > TraceFile::kBufferSize) {
    cut.store(true);
    return;
  }
  std::memcpy(buffers[b] + at, text, size);
  buffers[b][at + size] = '\n';
  // Only now is the line part of what a clean-up hook writes out.
  filled[b].store(at + need);
}

void Append(const char* text, size_t size) {
  // After a crash elsewhere the trace ends with the crash's own lines.
  if (CrashUnderWay()) ParkIfCrashElsewhere();
  Put(text, size, true);
}

void FlushHook() {
  const int saved = errno;
  drained.store(true);
  WriteAll();
  ReportStop();
  errno = saved;
}

// Copies `text` into `to` from `at`, cut to fit; returns the new end.
size_t Copy(char* to, size_t size, size_t at, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1 - std::min(at, size - 1));
  std::memcpy(to + at, text.data(), n);
  to[at + n] = '\0';
  return at + n;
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
  // The writes stay non-blocking: a full pipe is waited on with poll, within bounds.
  Copy(tracePath, sizeof tracePath, 0, quoted);
  Copy(behindLine, sizeof behindLine,
       Copy(behindLine, sizeof behindLine, 0, "the port trace to " + std::string(tracePath)),
       " cannot keep up with the run (its reader takes it too slowly): the run stopped with the box reset");
  for (unsigned b = 0; b < 2; ++b) {
    filled[b].store(0);
    written[b].store(0);
  }
  bufferState.store(State(0, kFree));
  stopError.store(0);
  cut.store(false);
  stopReported.store(false);
  behind.store(false);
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

bool TraceFile::Stopped() const { return stopError.load() != 0 || cut.load(); }

void TraceFile::AppendFromSignal(const char* text, size_t size) {
  if (traceFd.load() < 0) return;
  // A handler cannot wait for the writing thread: the line goes into the
  // buffer being filled (its reserve), or the trace stops there.
  Put(text, size, false);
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
