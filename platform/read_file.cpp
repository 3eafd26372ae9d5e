// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/quote.h"

namespace qz {

namespace {

// Past this, a "report" is no report (a device, a runaway file): refused
// rather than read into memory.
constexpr size_t kMaxBytes = size_t{2} << 30;

bool Refuse(const std::string& why, std::string* error) {
  *error = why;
  return false;
}

// What a report can be read from: a regular file not too large, a pipe, a
// socket or a terminal (standard input typed at).
bool Readable(const struct stat& st, int fd, const std::string& name, std::string* error) {
  if (S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > kMaxBytes)
      return Refuse("cannot read " + name + ": larger than 2 GiB", error);
    return true;
  }
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return true;
  if (S_ISCHR(st.st_mode) && fd >= 0 && isatty(fd)) return true;
  return Refuse("cannot read " + name + ": not a regular file or a pipe", error);
}

}  // namespace

int OpenReportForReading(const std::string& path, std::string* error) {
  if (path == "-") {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0) {
      *error = "cannot read standard input: " + std::string(std::strerror(errno));
      return -1;
    }
    return Readable(st, STDIN_FILENO, "standard input", error) ? STDIN_FILENO : -1;
  }
  const std::string name = QuoteForMessage(path);
  // A look first, so that a device is not even opened.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *error = "cannot open " + name + ": " + std::strerror(errno);
    return -1;
  }
  if (!S_ISFIFO(st.st_mode) && !Readable(st, -1, name, error)) return -1;
  // Without blocking: a FIFO opens at once whether or not a process writes it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot open " + name + ": " + std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0) {
    *error = "cannot read " + name + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!Readable(st, fd, name, error)) {
    close(fd);
    return -1;
  }
  // A FIFO stays non-blocking, so that one without a writer is told at the
  // first read; anything else reads as usual.
  if (!S_ISFIFO(st.st_mode)) {
    if (const int flags = fcntl(fd, F_GETFL); flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? std::string("standard input") : QuoteForMessage(path);
  const int fd = OpenReportForReading(path, error);
  if (fd < 0) return false;
  text->clear();
  struct stat st {};
  const bool fifo = !standardInput && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  char buf[1 << 16];
  bool ok = true;
  bool first = true;
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (fifo && n < 0 && errno == EAGAIN) {
      // A writer is there and has written nothing yet: wait for it.
      struct pollfd p {
        fd, POLLIN, 0
      };
      poll(&p, 1, -1);
      first = false;
      continue;
    }
    if (fifo && first && n == 0) {
      *error = "cannot read " + name + ": no process writes this FIFO; start its writer first";
      ok = false;
      break;
    }
    first = false;
    if (n > 0) {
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
