// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/quote.h"

namespace qz {

namespace {

// Past this, a "report" is no report (a device, a runaway file): refused
// rather than read into memory.
constexpr size_t kMaxBytes = size_t{2} << 30;

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  // A file really named "-" has to be given as "./-".
  const bool standardInput = path == "-";
  const std::string name = standardInput ? std::string("standard input") : QuoteForMessage(path);
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  // Cleared only once the file is open. If a read fails later, *text keeps the part read so far,
  // so callers must go by the return value.
  text->clear();
  char buf[1 << 16];
  bool ok = true;
  while (true) {
    // A read interrupted by a signal (EINTR) matches no branch below and is simply repeated.
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      // Tested before appending, so *text never grows past the limit; exactly 2 GiB still passes.
      if (text->size() + static_cast<size_t>(n) > kMaxBytes) {
        *error = "cannot read " + name + ": larger than 2 GiB";
        ok = false;
        break;
      }
      text->append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      *error = "cannot read " + name + ": " + std::strerror(errno);
      ok = false;
      break;
    }
  }
  if (!standardInput) close(fd);
  return ok;
}

}  // namespace qz
