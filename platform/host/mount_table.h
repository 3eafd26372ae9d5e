// SPDX-License-Identifier: GPL-2.0-or-later
// The mount table (/proc/self/mountinfo): what is mounted where, and the
// line that says a FUSE mount's server has gone and how to clear it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qz {

inline constexpr const char* kMountTablePath = "/proc/self/mountinfo";

struct Mount {
  std::string point;         // where it is mounted, its escapes (\040) undone
  std::string fsType;        // "tmpfs", "fuse.qzbox", ...
  std::string superOptions;  // the file system's own: "rw,user_id=1000,group_id=1000"
};

// The mount that holds `path` (absolute) in the text of a mount table: of
// the mounts at `path` or at a folder above it, the last at the deepest.
// Nothing when none is (a text without the root's).
std::optional<Mount> MountHolding(std::string_view table, std::string_view path);

// Whether a mount of this type is served by a FUSE server ("fuse",
// "fuse.NAME", "fuseblk").
bool IsFuseMount(std::string_view fsType);

// One line, without line end, naming `point` (as given) a dead mount of
// this type and what clears it: fusermount3 -u POINT.
std::string DeadMountText(std::string_view point, std::string_view fsType);

}  // namespace qz
