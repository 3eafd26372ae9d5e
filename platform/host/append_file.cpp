// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/append_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/host/output_file.h"
#include "platform/host/quote.h"
#include "platform/host/signals.h"

namespace qz {

namespace {

std::string Reason(const std::string& label, const char* what, int err) {
  return label + ": " + what + ": " + std::strerror(err);
}

// Opens without blocking (a FIFO with no reader fails at once with ENXIO),
// then makes the writes block as usual.
int OpenForAppending(const std::string& path, std::string* refusal) {
  const int fd = OpenOutputFile(path, O_APPEND, 0644, false, refusal);
  if (fd < 0) return fd;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool IsFifo(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The regular file behind fd open for reading, or -1.
int ReaderOf(int fd, const std::string& path) {
  struct stat mine {};
  if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) return -1;
  const int r = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (r < 0) return -1;
  struct stat theirs {};
  if (fstat(r, &theirs) != 0 || theirs.st_dev != mine.st_dev || theirs.st_ino != mine.st_ino) {
    close(r);
    return -1;
  }
  return r;
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, std::string_view what, std::string* error) {
  const std::string label = std::string(what) + " " + QuoteForMessage(path);
  std::string refusal;
  const int fd = OpenForAppending(path, &refusal);
  if (fd < 0) {
    const int err = errno;
    if (!refusal.empty()) {
      *error = label + " " + refusal;
    } else if (err == ENXIO && IsFifo(path)) {
      *error = label + ": no process reads this FIFO; start its reader first";
    } else {
      *error = Reason(label, "cannot open it for appending", err);
    }
    return nullptr;
  }
  return std::unique_ptr<AppendFile>(new AppendFile(fd, ReaderOf(fd, path), true, label));
}

std::unique_ptr<AppendFile> AppendFile::OnStandardOutput() {
  return std::unique_ptr<AppendFile>(new AppendFile(STDOUT_FILENO, -1, false, "report on standard output"));
}

AppendFile::~AppendFile() {
  if (owned_) close(fd_);
  if (readFd_ >= 0) close(readFd_);
}

bool AppendFile::EndsInsideALine() const {
  if (torn_) return true;
  if (readFd_ < 0) return false;
  struct stat st {};
  if (fstat(readFd_, &st) != 0 || st.st_size == 0) return false;
  char last = '\n';
  return pread(readFd_, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

namespace {

// Runs appending to one file at once take turns from the look at its last
// byte to the end of the write, so that only one of them starts a torn
// file's next line afresh.
class TurnLock {
 public:
  explicit TurnLock(int fd) : fd_(fd) {
    do {
      held_ = flock(fd_, LOCK_EX) == 0;
    } while (!held_ && errno == EINTR);
  }
  ~TurnLock() {
    if (held_) flock(fd_, LOCK_UN);
  }
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

bool AppendFile::Append(std::string_view line, std::string* error) {
  // A record made after a crash began is not the run's: the crash ends it.
  ParkIfCrashElsewhere();
  std::string fresh;
  std::optional<TurnLock> turn;
  if (readFd_ >= 0) turn.emplace(fd_);
  if (EndsInsideALine()) {
    fresh.reserve(line.size() + 1);
    fresh += '\n';
    fresh += line;
    line = fresh;
  }
  // A regular file takes the whole line in one write; only a write cut short
  // by a signal or a full disk leaves a rest to append.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      const int err = n < 0 ? errno : ENOSPC;
      if (done > 0) torn_ = line[done - 1] != '\n';
      *error = Reason(label_, "cannot write", err);
      return false;
    }
  }
  torn_ = false;
  turn.reset();
  int rc;
  do {
    rc = fsync(fd_);
  } while (rc != 0 && errno == EINTR);
  // A pipe or a terminal cannot be synced; the line has gone out all the same.
  if (rc != 0 && errno != EINVAL && errno != EROFS) {
    *error = Reason(label_, "cannot flush it to the disk", errno);
    return false;
  }
  return true;
}

bool AppendFile::IsFile(const std::string& path) const {
  struct stat mine {};
  struct stat theirs {};
  if (fstat(fd_, &mine) != 0 || stat(path.c_str(), &theirs) != 0) return false;
  return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino && !S_ISCHR(mine.st_mode);
}

}  // namespace qz
