#include "platform/append_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/quote.h"

namespace qz {

namespace {

std::string Reason(const std::string& path, const char* what, int err) {
  return "report file " + QuoteForMessage(path) + ": " + what + ": " + std::strerror(err);
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, std::string* error) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = Reason(path, "cannot open it for appending", errno);
    return nullptr;
  }
  return std::unique_ptr<AppendFile>(new AppendFile(fd, path));
}

AppendFile::~AppendFile() { close(fd_); }

bool AppendFile::Append(std::string_view line, std::string* error) {
  // A regular file takes the whole line in one write; only a write cut short
  // by a signal or a full disk leaves a rest to append.
  while (!line.empty()) {
    const ssize_t n = write(fd_, line.data(), line.size());
    if (n > 0) {
      line.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      *error = Reason(path_, "cannot write", n < 0 ? errno : ENOSPC);
      return false;
    }
  }
  int rc;
  do {
    rc = fsync(fd_);
  } while (rc != 0 && errno == EINTR);
  // A pipe or a terminal cannot be synced; the line has gone out all the same.
  if (rc != 0 && errno != EINVAL && errno != EROFS) {
    *error = Reason(path_, "cannot flush it to the disk", errno);
    return false;
  }
  return true;
}

}  // namespace qz
