#include "platform/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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

static_assert(std::atomic<size_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Writes out the buffered lines with write(2) only: async-signal-safe.
void WriteBuffered() {
  const int fd = traceFd.load();
  if (fd < 0) return;
  const size_t end = filled.load();
  size_t from = written.load();
  while (from < end) {
    const ssize_t n = ::write(fd, buffer + from, end - from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk loses the rest rather than looping
    from += static_cast<size_t>(n);
    written.store(from);
  }
  // Emptied in this order: a hook between the two stores finds nothing to do.
  filled.store(0);
  written.store(0);
}

void FlushHook() {
  const int saved = errno;
  WriteBuffered();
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
  filled.store(0);
  written.store(0);
  traceFd.store(fd);
  ArmCleanupHook(FlushHook);
  return std::unique_ptr<TraceFile>(new TraceFile());
}

TraceFile::~TraceFile() {
  WriteBuffered();
  const int fd = traceFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void TraceFile::Flush() { WriteBuffered(); }

void TraceFile::Line(const std::string& text) {
  const size_t need = text.size() + 1;
  if (filled.load() + need > kBufferSize) WriteBuffered();
  const size_t at = filled.load();
  if (at + need > kBufferSize) return;  // longer than the whole buffer: never happens
  std::memcpy(buffer + at, text.data(), text.size());
  buffer[at + text.size()] = '\n';
  // Only now is the line part of what a clean-up hook writes out.
  filled.store(at + need);
}

void TraceFile::Out(uint16_t port, uint8_t value) { Line(TraceOutLine(port, value)); }
void TraceFile::In(uint16_t port, uint8_t value) { Line(TraceInLine(port, value)); }
void TraceFile::Delay(int units) { Line(TraceDelayLine(units)); }
void TraceFile::DelayLong() { Line(kTraceDelayLong); }
void TraceFile::DelayShort() { Line(kTraceDelayShort); }
void TraceFile::Tone(uint16_t divisor) { Line(TraceToneLine(divisor)); }

}  // namespace qz
