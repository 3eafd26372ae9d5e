// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a file the program writes at a path the user names (the trace, the
// report), so that another user cannot turn it against the one running the
// program: in a folder that others can write (/tmp), a symbolic link is
// followed only when its owner is the user or the folder's owner and the
// folder is sticky, as the kernel's protected_symlinks does, and the file
// opened must belong to the user or the folder's owner and have no other
// hard link.
#pragma once
#include <sys/types.h>

#include <string>

namespace qz {

// Opens `path` with O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC and
// `flags` (O_APPEND, say), `mode` less the umask when created; with
// `truncate` a regular file is emptied once it has passed the checks (never
// by the open). The descriptor, still non-blocking; or -1 with errno set and
// *refusal empty for a failed open, or -1 with *refusal saying in a few
// words why the file was not used ("is a symbolic link in a folder that
// others can write; not followed").
int OpenOutputFile(const std::string& path, int flags, mode_t mode, bool truncate, std::string* refusal);

}  // namespace qz
