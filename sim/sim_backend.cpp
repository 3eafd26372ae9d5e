// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_backend.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/quote.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace qz::sim {

namespace {

// The box with each port write it takes recorded in a file, one line each:
// the monotonic time in ns, the kernel's id of the thread, the port and the
// value in hex ("81234567890 4711 027A E4"), written at once with write(2)
// only, since the crash handler's reset writes here too.
class RecordedProgrammer : public SimulatedProgrammer {
 public:
  RecordedProgrammer(const Options& options, Clock& clock, int fd) : SimulatedProgrammer(options, clock), fd_(fd) {}
  ~RecordedProgrammer() override { ::close(fd_); }
  RecordedProgrammer(const RecordedProgrammer&) = delete;
  RecordedProgrammer& operator=(const RecordedProgrammer&) = delete;

  void Out(uint16_t port, uint8_t value) override {
    SimulatedProgrammer::Out(port, value);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[64];
    size_t n = Decimal(line, static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(ts.tv_nsec));
    line[n++] = ' ';
    n += Decimal(line + n, static_cast<uint64_t>(syscall(SYS_gettid)));
    line[n++] = ' ';
    n += Hex(line + n, port, 4);
    line[n++] = ' ';
    n += Hex(line + n, value, 2);
    line[n++] = '\n';
    const ssize_t r = ::write(fd_, line, n);
    (void)r;
  }

 private:
  static size_t Decimal(char* to, uint64_t v) {
    char digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    for (size_t i = 0; i < n; ++i) to[i] = digits[n - 1 - i];
    return n;
  }
  static size_t Hex(char* to, unsigned v, size_t width) {
    for (size_t i = 0; i < width; ++i) to[width - 1 - i] = "0123456789ABCDEF"[(v >> (4 * i)) & 0xF];
    return width;
  }
  int fd_;
};

// The options judged as QZCHECK_PORT or a station's line is read, before any
// box is touched; the file of record= is the open's to make.
std::string CheckSim(std::string_view argument, bool /*colon*/) {
  std::string error;
  if (ParseOptions(argument, &error)) return {};
  constexpr std::string_view kOwn = "sim: ";
  if (error.starts_with(kOwn)) error.erase(0, kOwn.size());
  return "QZCHECK_PORT=" + QuoteForMessage("sim:" + std::string(argument)) + ": " + error;
}

OpenedPort OpenSim(const PortOpenRequest& request) {
  OpenedPort opened;
  const std::optional<Options> options = ParseOptions(request.argument, &opened.error);
  if (!options) return opened;
  if (options->record.empty()) {
    opened.port = std::make_unique<SimulatedProgrammer>(*options, *request.clock);
    return opened;
  }
  const int fd = ::open(options->record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    opened.error = "sim: cannot create the record " + options->record + ": " + std::strerror(errno);
    return opened;
  }
  opened.port = std::make_unique<RecordedProgrammer>(*options, *request.clock, fd);
  return opened;
}

}  // namespace

const PortBackend& SimBackend() {
  static constexpr PortBackend kEntry{
      "sim", "sim, sim:OPTIONS", "sim or sim:OPTION,... (the simulated QZ-9100; see qzcheck(1))", CheckSim, OpenSim};
  return kEntry;
}

}  // namespace qz::sim
