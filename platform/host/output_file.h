// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a file at a path the user names (the trace, the report, the
// summary's page, the setting files), so that another user cannot turn it
// against the one running the program. A folder is shared when anyone but
// this user and root can write it, or when another user owns it: there a
// symbolic link is followed only when the folder is sticky and the folder
// and the link belong to this user or root (no one else can replace it), and
// the file opened must belong to this user or root and have no other hard
// link.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace qz {

// Whether the folder of `folder`'s look is shared, as above.
bool IsSharedFolder(const struct stat& folder);

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY | O_CREAT and more), and
// `mode` when created, under the checks above. The descriptor; or -1 with
// errno set and *refusal empty for a failed open, or -1 with *refusal saying
// in a few words why the file was not used ("is a symbolic link in a folder
// that others can write; not followed").
int OpenCheckedFile(const std::string& path, int flags, mode_t mode, std::string* refusal);

// Opens `path` with O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC and
// `flags` (O_APPEND, say), `mode` less the umask when created, checked as
// OpenCheckedFile does; with `truncate` a regular file is emptied once it has
// passed the checks (never by the open). The descriptor, still non-blocking,
// or -1 as OpenCheckedFile.
int OpenOutputFile(const std::string& path, int flags, mode_t mode, bool truncate, std::string* refusal);

// Creates a new file beside `path`, at a name no one else uses
// ("page.html.Ab3x9Q", made exclusively, so nothing planted at a name known
// beforehand is opened), to be renamed over `path` once written. Mode 0666
// less the umask; the descriptor with its name in *temp, or -1 with errno.
int CreateTemporaryBeside(const std::string& path, std::string* temp);

}  // namespace qz
