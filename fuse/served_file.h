// SPDX-License-Identifier: GPL-2.0-or-later
// One file served through FUSE: a mount point that holds a single regular
// file whose opens, ioctls, reads and writes go to a ServedFile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qz {

// What the served file answers. Every call runs on the one thread that
// serves the mount, so an implementation needs no locking.
class ServedFile {
 public:
  virtual ~ServedFile() = default;
  // A new open file: its handle (0 or more), or -errno.
  virtual int Open() = 0;
  virtual void Release(int handle) = 0;
  // An ioctl on an open file. `data` is the argument's bytes (as many as the
  // request number gives, none for a request without an argument), handed in
  // when the number says it writes and handed back when it says it reads.
  // 0, or -errno.
  virtual int Ioctl(int handle, uint32_t request, std::span<uint8_t> data) = 0;
  // read(2) and write(2): the bytes moved, or -errno.
  virtual long Read(int handle, std::span<uint8_t> into) = 0;
  virtual long Write(int handle, std::span<const uint8_t> from) = 0;
};

// The state of a directory as a mount point for the file server.
enum class MountPointState {
  Usable,   // an existing, empty directory with nothing mounted on it
  Missing,  // no such directory
  NotADirectory,
  NotEmpty,    // a directory that holds files, which a mount would hide
  Mounted,     // something is mounted there and answers
  DeadOwn,     // a mount of a server of ours (fstype fuse.<name>) whose server has gone
  DeadOther,   // another FUSE mount whose server has gone
  Unreachable  // it cannot be looked at (permissions, ...)
};

struct MountPointCheck {
  MountPointState state = MountPointState::Usable;
  std::string fsType;  // of what is mounted there, when something is
  int err = 0;         // errno of the look, for Unreachable
};

// Looks at `dir` as a mount point for a server named `name` (the mounts'
// fstype "fuse.<name>" marks them as its own): the mount table says whether
// something is mounted there, and a FUSE mount is asked whether its server
// still answers.
MountPointCheck CheckMountPoint(const std::string& dir, const std::string& name);

// Unmounts the dead mount at `dir` (lazily, as fusermount3 -u -z does): empty
// when done, else why not.
std::string ClearDeadMount(const std::string& dir);

// Whether the FUSE device can be opened here: empty when it can, else why not.
std::string FuseDeviceProblem();

// Mounts `dir` as a FUSE file system named `name` holding the one file
// `fileName`, calls `serving` with the file's path once it is served, and
// answers its accesses from `file` on this thread until SIGINT, SIGTERM or
// SIGHUP (or an unmount from outside); then unmounts. The thread follows the
// CPU of the process whose request it answers (fuse/caller_core.h).
struct ServeEnd {
  std::string error;         // empty after a clean end, else one line, without line end, saying what failed
  bool mountFailed = false;  // the failure was the mount of `dir` itself
};
ServeEnd ServeFile(const std::string& dir, const std::string& name, const std::string& fileName, ServedFile& file,
                   const std::function<void(const std::string& path)>& serving);

}  // namespace qz
