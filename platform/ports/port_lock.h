// SPDX-License-Identifier: GPL-2.0-or-later
// An advisory lock per printer port for the whole run of the direct backend,
// which has no kernel claim to refuse a second program: a second qzcheck on
// the same port is refused, with the first one's pid, before it touches it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qz {

// Where the lock files go, in order: /run/lock, and /tmp where that cannot
// take a file. Both are shared by every user, as the port is; a per-user
// folder (XDG_RUNTIME_DIR) would let two users' runs miss each other. Then
// /run, which only root writes: root's lock when another user has put a
// lock file of theirs in the shared folders. (An abstract socket name needs
// no file, but any user of the network namespace can take a name first and
// keep it, so it is no better against a squatter, and runs in two network
// namespaces on one machine would miss each other.)
std::vector<std::string> LockDirectories();

// "qzcheck-0x378.lock".
std::string PortLockName(uint16_t io);

// Takes the lock of the port at `io`: its file in the first of `dirs` that
// can hold it, created with mode 0600 when missing (an older one is made so),
// so that no other user can open it and hold a lock that refuses ours; the
// file then holds this process's pid. A descriptor (close-on-exec, to close
// at the end of the run), or -1 with one line, without line end, in *error:
// the port locked by another qzcheck (its pid), or a lock file that cannot
// be trusted. A lock file that belongs to neither this user nor root may be
// forged (a pid written and the lock held by anyone who can write a shared
// folder), and a symbolic link, a folder, a FIFO or a hard link at its name
// is no lock: it is passed over, never written, and the lock is taken in a
// later folder that only this user or root can write; *note (may be null)
// then says so in one line.
int LockPort(uint16_t io, const std::vector<std::string>& dirs, std::string* error, std::string* note = nullptr);

}  // namespace qz
