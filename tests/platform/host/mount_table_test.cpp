// SPDX-License-Identifier: GPL-2.0-or-later
// The mount that holds a path, read from a mount table's text: the deepest
// mount point above it, the last of those stacked there, escapes undone.
#include "platform/host/mount_table.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Feeds MountHolding a fixed table in the layout of Linux's mountinfo and checks the mount it
// picks for each path. The fifth field is the mount point; the file system type, source and super
// options follow the lone dash. Line order matters, since two mounts share /tmp/qz and the later
// one hides the earlier.
constexpr const char* kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /tmp rw,nosuid shared:5 - tmpfs tmpfs rw\n"
    "50 30 0:44 / /tmp/qz rw,nosuid,nodev - fuse.qzbox qzbox rw,user_id=0,group_id=0\n"
    "51 30 0:45 / /tmp/my\\040box rw - fuse.sshfs host:/ rw,user_id=1000,group_id=1000\n"
    "52 50 0:46 / /tmp/qz rw - tmpfs tmpfs rw\n";

struct HoldingCase {
  const char* name;
  const char* path;
  const char* point;
  const char* fsType;
  // The last field of the line, not the per-mount options before the dash: for the sshfs line
  // those are just "rw", while this holds the user and group ids too.
  const char* superOptions;
};

void PrintTo(const HoldingCase& c, std::ostream* os) { *os << c.name << ": " << c.path; }

class MountTable : public ::testing::TestWithParam<HoldingCase> {};

TEST_P(MountTable, GivesTheMountThatHoldsAPath) {
  const HoldingCase& c = GetParam();
  const std::optional<Mount> mount = MountHolding(kTable, c.path);
  ASSERT_TRUE(mount.has_value());
  EXPECT_EQ(mount->point, c.point);
  EXPECT_EQ(mount->fsType, c.fsType);
  EXPECT_EQ(mount->superOptions, c.superOptions);
}

// "/tmpx/a" begins with the characters of "/tmp" but is not below it, so a match must end at a
// slash or at the path's end. In the table \040 is octal for a space, so the path with a real
// space finds that mount.
INSTANTIATE_TEST_SUITE_P(Paths, MountTable,
                         ::testing::Values(HoldingCase{"the_root", "/", "/", "ext4", "rw"},
                                           HoldingCase{"a_file_on_the_root", "/etc/passwd", "/", "ext4", "rw"},
                                           HoldingCase{"a_mount_point_itself", "/tmp", "/tmp", "tmpfs", "rw"},
                                           HoldingCase{"a_name_that_only_begins_as_one", "/tmpx/a", "/", "ext4", "rw"},
                                           HoldingCase{"the_last_of_two_stacked", "/tmp/qz/parport0", "/tmp/qz",
                                                       "tmpfs", "rw"},
                                           HoldingCase{"a_trailing_slash", "/tmp/qz/", "/tmp/qz", "tmpfs", "rw"},
                                           HoldingCase{"a_space_escaped", "/tmp/my box/parport0", "/tmp/my box",
                                                       "fuse.sshfs", "rw,user_id=1000,group_id=1000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a line for "/", a path outside the listed mounts gives no value instead of the nearest
// entry; an empty table holds not even the root.
TEST(MountTable, ATableWithoutTheRootHoldsNothingOutsideItsMounts) {
  EXPECT_FALSE(MountHolding("30 22 0:26 / /tmp rw - tmpfs tmpfs rw\n", "/etc").has_value());
  EXPECT_FALSE(MountHolding("", "/").has_value());
}

}  // namespace
}  // namespace qz
