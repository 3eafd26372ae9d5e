// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qz {

namespace {

constexpr const char* kLinkRefusal = "is a symbolic link in a folder that others can write; not followed";

bool Trusted(uid_t owner) { return owner == geteuid() || owner == 0; }

int Refuse(int fd, const std::string& why, std::string* refusal) {
  if (fd >= 0) close(fd);
  *refusal = why;
  return -1;
}

int OpenAt(int dir, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = openat(dir, name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes the folder's descriptor on every way out, errno kept.
struct FolderFd {
  int fd;
  ~FolderFd() {
    if (fd < 0) return;
    const int err = errno;
    close(fd);
    errno = err;
  }
};

}  // namespace

bool IsSharedFolder(const struct stat& folder) {
  return !Trusted(folder.st_uid) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

int OpenCheckedFile(const std::string& path, int flags, mode_t mode, std::string* refusal) {
  refusal->clear();
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // The folder looked at is the one the file is opened in, whatever is renamed meanwhile.
  const FolderFd dir{name.empty() ? -1 : open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  struct stat folder {};
  // Nothing to guard where the folder cannot be looked at: the open fails too.
  if (dir.fd < 0 || fstat(dir.fd, &folder) != 0) return OpenAt(AT_FDCWD, path, flags, mode);
  const bool shared = IsSharedFolder(folder);
  int fd;
  if (shared) {
    struct stat there {};
    const bool exists = fstatat(dir.fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(there.st_mode)) {
      // In a sticky folder only its owner and the link's can replace a link:
      // followed when both are this user or root.
      if ((folder.st_mode & S_ISVTX) == 0 || !Trusted(folder.st_uid) || !Trusted(there.st_uid)) {
        return Refuse(-1, kLinkRefusal, refusal);
      }
      fd = OpenAt(dir.fd, name, flags, mode);
    } else {
      // Another user's file is not even opened (a FIFO of theirs would learn of it).
      if (exists && !Trusted(there.st_uid)) {
        return Refuse(
            -1, "belongs to user " + std::to_string(there.st_uid) + ", in a folder that others can write; not used",
            refusal);
      }
      fd = OpenAt(dir.fd, name, flags | O_NOFOLLOW, mode);  // no link put there after the look is followed
      if (fd < 0 && errno == ELOOP) return Refuse(-1, kLinkRefusal, refusal);
    }
  } else {
    fd = OpenAt(dir.fd, name, flags, mode);
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  if (shared && !Trusted(st.st_uid)) {
    return Refuse(fd, "belongs to user " + std::to_string(st.st_uid) + ", in a folder that others can write; not used",
                  refusal);
  }
  if (shared && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    return Refuse(fd, "has another hard link, in a folder that others can write; not used", refusal);
  }
  return fd;
}

int OpenOutputFile(const std::string& path, int flags, mode_t mode, bool truncate, std::string* refusal) {
  const int fd = OpenCheckedFile(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, mode, refusal);
  if (fd < 0) return -1;
  struct stat st {};
  if (truncate && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int CreateTemporaryBeside(const std::string& path, std::string* temp) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(getpid()) ^
                     static_cast<uint64_t>(attempt) << 40;
      for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 8);
    }
    *temp = path + ".";
    for (unsigned char r : random) *temp += kLetters[r % (sizeof kLetters - 1)];
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace qz
