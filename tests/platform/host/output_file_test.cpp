// SPDX-License-Identifier: GPL-2.0-or-later
// The output files (the trace's, the report's) in a folder that others can write: a
// link or a file planted there by another user is refused, never written
// through; what the user's own folder holds is used as it is.
#include "platform/host/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tmux.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 4321;  // another user, made owner by chown (the tests run as root)

struct PlantCase {
  const char* name;
  mode_t folderMode;
  // Puts something at `path`; `victim` is a file of ours beside the folder.
  void (*plant)(const std::string& path, const std::string& victim);
  const char* refusal;  // empty: the file is used
};

void OthersLink(const std::string& to, const std::string& path) {
  ASSERT_EQ(symlink(to.c_str(), path.c_str()), 0);
  ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0);
}

TEST(OutputFile, WhatAnotherUserPlantsInASharedFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file another user's needs root";
  const PlantCase cases[] = {
      {"another's link, sticky", 01777, [](const std::string& p, const std::string& v) { OthersLink(v, p); },
       "is a symbolic link in a folder that others can write; not followed"},
      {"another's dangling link, sticky", 01777,
       [](const std::string& p, const std::string& v) { OthersLink(v + ".new", p); }, "is a symbolic link"},
      {"another's file, sticky", 01777,
       [](const std::string& p, const std::string&) {
         std::ofstream(p) << "theirs\n";
         ASSERT_EQ(chown(p.c_str(), kOther, kOther), 0);
       },
       "belongs to user 4321, in a folder that others can write; not used"},
      {"hard link to our file, sticky", 01777,
       [](const std::string& p, const std::string& v) { ASSERT_EQ(link(v.c_str(), p.c_str()), 0); },
       "has another hard link"},
      {"our link, sticky", 01777,
       [](const std::string& p, const std::string& v) { ASSERT_EQ(symlink(v.c_str(), p.c_str()), 0); }, ""},
      {"our link, not sticky", 0777,
       [](const std::string& p, const std::string& v) { ASSERT_EQ(symlink(v.c_str(), p.c_str()), 0); },
       "is a symbolic link"},
      {"another's link, own folder", 0755, [](const std::string& p, const std::string& v) { OthersLink(v, p); }, ""},
      {"nothing, sticky", 01777, [](const std::string&, const std::string&) {}, ""},
  };
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir top;
    const std::string folder = top.path() + "/shared", victim = top.path() + "/victim";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    top.Write("victim", "keep\n");
    const std::string path = folder + "/trace.txt";
    c.plant(path, victim);
    std::string refusal;
    const int fd = OpenOutputFile(path, 0, 0666, true, &refusal);
    EXPECT_EQ(refusal.find(c.refusal), 0u) << refusal;
    if (*c.refusal != '\0') {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(top.Read("victim"), "keep\n") << "never emptied";
      EXPECT_FALSE(fs::exists(victim + ".new")) << "no file made through a link";
    } else {
      ASSERT_GE(fd, 0) << strerror(errno);
      struct stat st {};
      ASSERT_EQ(fstat(fd, &st), 0);
      EXPECT_EQ(st.st_size, 0) << "emptied once taken";
      close(fd);
    }
  }
}

}  // namespace
}  // namespace qz
