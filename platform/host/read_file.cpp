// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/output_file.h"
#include "platform/host/quote.h"

namespace qz {

namespace {

bool Refuse(const std::string& why, std::string* error) {
  *error = why;
  return false;
}

// What a report can be read from: a regular file (of any size: it is read
// piece by piece), a pipe, a socket or a terminal (standard input typed at).
bool Readable(const struct stat& st, int fd, const std::string& name, std::string* error) {
  if (S_ISREG(st.st_mode)) return true;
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

namespace {

class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::string name, bool owned, bool fifo)
      : fd_(fd), name_(std::move(name)), owned_(owned), fifo_(fifo) {}
  ~FileSource() override {
    if (owned_) close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool Read(std::string* piece, size_t most, std::string* error) override {
    piece->resize(most);
    while (true) {
      const ssize_t n = read(fd_, piece->data(), most);
      if (fifo_ && n < 0 && errno == EAGAIN) {
        // A writer is there and has written nothing yet: wait for it.
        struct pollfd p {
          fd_, POLLIN, 0
        };
        poll(&p, 1, -1);
        first_ = false;
        continue;
      }
      if (fifo_ && first_ && n == 0) {
        *error = "cannot read " + name_ + ": no process writes this FIFO; start its writer first";
        piece->clear();
        return false;
      }
      first_ = false;
      if (n >= 0) {
        piece->resize(static_cast<size_t>(n));
        return true;
      }
      if (errno != EINTR) {
        *error = "cannot read " + name_ + ": " + std::strerror(errno);
        piece->clear();
        return false;
      }
    }
  }

 private:
  int fd_;
  std::string name_;
  bool owned_;
  bool fifo_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<ByteSource> OpenForReading(const std::string& path, std::string* error) {
  const bool standardInput = path == "-";
  const int fd = OpenReportForReading(path, error);
  if (fd < 0) return nullptr;
  struct stat st {};
  const bool fifo = !standardInput && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  return std::make_unique<FileSource>(fd, standardInput ? std::string("standard input") : QuoteForMessage(path),
                                      !standardInput, fifo);
}

namespace {

class FileSink : public ByteSink {
 public:
  // `temp`: the file written, renamed over `path` by Close; empty: `fd` is
  // the file at `path` itself (a FIFO, a device).
  FileSink(int fd, std::string name, std::string temp, std::string path)
      : fd_(fd), name_(std::move(name)), temp_(std::move(temp)), path_(std::move(path)) {}
  ~FileSink() override {
    if (fd_ < 0) return;
    close(fd_);
    if (!temp_.empty()) unlink(temp_.c_str());  // not closed: the old file stays
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool Write(std::string_view bytes, std::string* error) override {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *error = "cannot write " + name_ + ": " + std::strerror(n < 0 ? errno : EIO);
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  bool Close(std::string* error) override {
    const int fd = fd_;
    fd_ = -1;
    // A page replaces the old one whole, on the disk before its name.
    int err = !temp_.empty() && fsync(fd) != 0 ? errno : 0;
    if (close(fd) != 0 && errno != EINTR && err == 0) err = errno;
    if (!temp_.empty()) {
      if (err == 0 && rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
      if (err != 0) unlink(temp_.c_str());
    }
    if (err != 0) {
      *error = "cannot write " + name_ + ": " + std::strerror(err);
      return false;
    }
    return true;
  }

 private:
  int fd_;
  std::string name_;
  std::string temp_;
  std::string path_;
};

}  // namespace

std::unique_ptr<ByteSink> CreateOutputFile(const std::string& path, std::string* error) {
  const std::string name = QuoteForMessage(path);
  // What stands at the name is looked at as the trace's and the report's
  // files are; a regular file (or none) is then replaced, never written in.
  std::string refusal;
  const int fd = OpenCheckedFile(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, &refusal);
  const int err = errno;
  if (fd < 0 && !refusal.empty()) {
    *error = "page " + name + " " + refusal;
    return nullptr;
  }
  if (fd < 0 && err == ENXIO) {
    *error = "cannot create " + name + ": no process reads this FIFO; start its reader first";
    return nullptr;
  }
  if (fd < 0 && err != ENOENT) {
    *error = "cannot create " + name + ": " + std::strerror(err);
    return nullptr;
  }
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    // A FIFO with its reader, a device: written as it is, the writes blocking.
    if (const int flags = fcntl(fd, F_GETFL); flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<FileSink>(fd, name, std::string(), path);
  }
  if (fd >= 0) close(fd);
  std::string temp;
  const int tempFd = CreateTemporaryBeside(path, &temp);
  if (tempFd < 0) {
    *error = "cannot create " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FileSink>(tempFd, name, temp, path);
}

}  // namespace qz
