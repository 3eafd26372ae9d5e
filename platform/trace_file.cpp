#include "platform/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/quote.h"
#include "platform/signals.h"
#include "platform/trace_format.h"

namespace qz {

namespace {

// The buffer lives in static storage so that the clean-up hook, which may
// run in a signal handler, reaches it without any object.
char buffer[TraceFile::kBufferSize];
// Bytes of complete lines in the buffer, and how many of them are written.
std::atomic<size_t> filled{0};
std::atomic<size_t> written{0};
std::atomic<int> traceFd{-1};
// The errno of the write that stopped the trace (0: none), and whether its
// stderr line is out.
std::atomic<int> stopError{0};
std::atomic<bool> stopReported{false};
// The file's name for that line, cut to fit.
char tracePath[512];

static_assert(std::atomic<size_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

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

// Writes out the buffered lines with write(2) only: async-signal-safe.
void WriteBuffered() {
  const int fd = traceFd.load();
  if (fd < 0) return;
  const size_t end = filled.load();
  size_t from = written.load();
  while (from < end && stopError.load() == 0) {
    const ssize_t n = ::write(fd, buffer + from, end - from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Nothing more goes to this file: the trace ends at the last whole write.
      stopError.store(n < 0 && errno != 0 ? errno : EIO);
      break;
    }
    from += static_cast<size_t>(n);
    written.store(from);
  }
  // Emptied in this order: a hook between the two stores finds nothing to do.
  filled.store(0);
  written.store(0);
}

void Append(const char* text, size_t size) {
  if (stopError.load() != 0) return;
  const size_t need = size + 1;
  if (filled.load() + need > TraceFile::kBufferSize) WriteBuffered();
  const size_t at = filled.load();
  if (at + need > TraceFile::kBufferSize) return;  // longer than the whole buffer: never happens
  std::memcpy(buffer + at, text, size);
  buffer[at + size] = '\n';
  // Only now is the line part of what a clean-up hook writes out.
  filled.store(at + need);
}

void FlushHook() {
  const int saved = errno;
  WriteBuffered();
  ReportStop();
  errno = saved;
}

}  // namespace

std::unique_ptr<TraceFile> TraceFile::Open(const std::string& path, std::string* error) {
  if (traceFd.load() >= 0) {
    *error = "trace: a trace file is already open";
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "trace: cannot create '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  const std::string quoted = QuoteForMessage(path);
  const size_t size = std::min(quoted.size(), sizeof tracePath - 1);
  std::memcpy(tracePath, quoted.data(), size);
  tracePath[size] = '\0';
  filled.store(0);
  written.store(0);
  stopError.store(0);
  stopReported.store(false);
  traceFd.store(fd);
  ArmCleanupHook(FlushHook);
  return std::unique_ptr<TraceFile>(new TraceFile());
}

TraceFile::~TraceFile() {
  WriteBuffered();
  ReportStop();
  const int fd = traceFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void TraceFile::Flush() { WriteBuffered(); }

bool TraceFile::Stopped() const { return stopError.load() != 0; }

void TraceFile::AppendFromSignal(const char* text, size_t size) {
  if (traceFd.load() >= 0) Append(text, size);
}

void TraceFile::Line(const std::string& text) { Append(text.data(), text.size()); }

void TraceFile::Out(uint16_t port, uint8_t value) { Line(TraceOutLine(port, value)); }
void TraceFile::In(uint16_t port, uint8_t value) { Line(TraceInLine(port, value)); }
void TraceFile::Delay(int units) { Line(TraceDelayLine(units)); }
void TraceFile::DelayLong() { Line(kTraceDelayLong); }
void TraceFile::DelayShort() { Line(kTraceDelayShort); }
void TraceFile::Tone(uint16_t divisor) { Line(TraceToneLine(divisor)); }

}  // namespace qz
