// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qz {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int Refuse(int fd, const std::string& why, std::string* refusal) {
  if (fd >= 0) close(fd);
  *refusal = why;
  return -1;
}

}  // namespace

int OpenOutputFile(const std::string& path, int flags, mode_t mode, bool truncate, std::string* refusal) {
  refusal->clear();
  struct stat folder {};
  // Nothing to guard where the folder cannot be looked at: the open fails too.
  const bool shared = stat(FolderOf(path).c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH) != 0;
  const uid_t user = geteuid();
  auto trusted = [&](uid_t owner) { return owner == user || owner == folder.st_uid; };
  int openFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags;
  if (shared) {
    struct stat link {};
    const bool isLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    // In a sticky folder only its owner and the link's can replace a link;
    // elsewhere anyone could, between this look and the open.
    if (isLink && !((folder.st_mode & S_ISVTX) != 0 && trusted(link.st_uid))) {
      return Refuse(-1, "is a symbolic link in a folder that others can write; not followed", refusal);
    }
    if (!isLink) openFlags |= O_NOFOLLOW;  // no link put there after the look is followed
  }
  int fd;
  do {
    fd = open(path.c_str(), openFlags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP && shared) {
      return Refuse(-1, "is a symbolic link in a folder that others can write; not followed", refusal);
    }
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  if (shared && !trusted(st.st_uid)) {
    return Refuse(fd, "belongs to user " + std::to_string(st.st_uid) + ", in a folder that others can write; not used",
                  refusal);
  }
  if (shared && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    return Refuse(fd, "has another hard link, in a folder that others can write; not used", refusal);
  }
  if (truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace qz
