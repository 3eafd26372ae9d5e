// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/port_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/host/output_file.h"
#include "platform/ports/printer_ports.h"

namespace qz {

namespace {

// The pid a lock file holds: its leading decimal digits.
std::optional<long> HolderPid(int fd) {
  char text[24] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  long pid = 0;
  ssize_t i = 0;
  for (; i < n && i < 10 && text[i] >= '0' && text[i] <= '9'; ++i) pid = pid * 10 + (text[i] - '0');
  if (i == 0 || pid <= 0) return std::nullopt;
  return pid;
}

void WritePid(int fd) {
  char text[24];
  const int size = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
  if (ftruncate(fd, 0) != 0) return;
  const ssize_t written = pwrite(fd, text, static_cast<size_t>(size), 0);
  (void)written;
}

std::string Head(uint16_t io) { return "direct: the port at " + PortAddressText(io) + ": "; }

}  // namespace

std::vector<std::string> LockDirectories() { return {"/run/lock", "/tmp", "/run"}; }

namespace {

// A folder where no one but its owner, who is this user or root, makes files.
bool OnlyOursOrRoots(const std::string& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !IsSharedFolder(st);
}

}  // namespace

std::string PortLockName(uint16_t io) { return "qzcheck-" + PortAddressText(io) + ".lock"; }

int LockPort(uint16_t io, const std::vector<std::string>& dirs, std::string* error, std::string* note) {
  std::string tried;
  std::string untrusted;  // what stood at the lock file's name in a shared folder, not trusted
  for (const std::string& dir : dirs) {
    // Past a lock file that cannot be trusted, only a folder no other user
    // can write holds a lock that cannot be forged.
    if (!untrusted.empty() && !OnlyOursOrRoots(dir)) continue;
    const std::string path = dir + "/" + PortLockName(io);
    // O_NONBLOCK: a FIFO put in its place must not hang the open. 0600: no
    // one else can open it, and so none can hold a lock on it that refuses ours.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
      const int err = errno;
      struct stat st {};
      const bool exists = lstat(path.c_str(), &st) == 0;
      // Anyone may put these at the name in a shared folder; none is a lock.
      if (err == ELOOP || (exists && S_ISLNK(st.st_mode))) {
        untrusted = "the lock file " + path + " is a symbolic link, not trusted";
        continue;
      }
      if (exists && S_ISDIR(st.st_mode)) {
        untrusted = "the lock file " + path + " is a folder, not trusted";
        continue;
      }
      // A file that is there but cannot be opened may be another user's
      // lock: going on elsewhere would miss it.
      if (exists || (err != ENOENT && err != EACCES && err != EPERM && err != EROFS)) {
        *error = Head(io) + "cannot open the lock file " + path + " (" + std::strerror(err) +
                 "); another user's qzcheck may hold the port";
        return -1;
      }
      tried += (tried.empty() ? "" : ", ") + dir + " (" + std::strerror(err) + ")";
      continue;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      close(fd);
      untrusted = "the lock file " + path + " is no plain file, not trusted";
      continue;
    }
    // Anyone may make this file in a shared folder and hold its lock with a
    // forged pid: a lock file that is neither ours nor root's is not trusted.
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      close(fd);
      untrusted = "the lock file " + path + " belongs to user " + std::to_string(st.st_uid) + ", not trusted";
      continue;
    }
    // An older lock file others could read is closed to them from now on.
    if ((st.st_mode & 077) != 0 && st.st_uid == geteuid()) fchmod(fd, st.st_mode & 0700);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      const std::optional<long> pid = HolderPid(fd);
      close(fd);
      if (err == EWOULDBLOCK) {
        *error = Head(io) + "in use by another qzcheck (" +
                 (pid ? "pid " + std::to_string(*pid) : std::string("pid unknown")) + ", lock file " + path +
                 "); end that one first, or choose another port";
      } else {
        *error = Head(io) + "cannot lock " + path + " (" + std::strerror(err) + ")";
      }
      return -1;
    }
    // The lock holds even when the pid cannot be written (a full disk): a
    // second qzcheck is refused all the same, with its pid unknown.
    WritePid(fd);
    if (!untrusted.empty() && note != nullptr) *note = Head(io) + untrusted + "; locked " + path + " instead";
    return fd;
  }
  if (!untrusted.empty()) {
    *error = Head(io) + untrusted + ", and no folder that only this user or root can write takes a lock file" +
             (tried.empty() ? std::string() : ": " + tried) + "; remove it, then start again";
    return -1;
  }
  *error = Head(io) + "no folder takes its lock file: " + (tried.empty() ? std::string("none given") : tried);
  return -1;
}

}  // namespace qz
