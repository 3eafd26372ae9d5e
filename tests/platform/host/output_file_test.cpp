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
#include <memory>
#include <string>
#include <vector>

#include "platform/host/read_file.h"
#include "tests/support/child.h"
#include "tests/support/param_names.h"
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

// Folders another user reaches, and what that user (run as such) leaves at
// the name of the trace (the report's file opens alike) or of the summary's
// page: nothing of theirs is written through or into, and a page replaces
// the old one whole, by rename.
enum class Folder { Sticky, GroupWritable, OthersOwn };
enum class Plant { Nothing, Link, Fifo, File, OurOldPage };

struct SharedCase {
  const char* name;
  bool page;  // the summary's page; else the trace
  Folder folder;
  Plant plant;
  const char* says;  // empty: the file is written
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name << " -> \"" << c.says << "\""; }

class SharedFolderFile : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedFolderFile, AnotherUsersLinkFifoOrFileIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's files need root";
  const SharedCase& c = GetParam();
  test::TempDir top;
  ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
  top.Write("victim", "keep\n");  // root's alone
  ASSERT_EQ(chmod((top.path() + "/victim").c_str(), 0600), 0);
  const std::string folder = top.path() + "/f", path = folder + "/out";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const uid_t other = test::kOtherUser;
  if (c.folder == Folder::Sticky) {
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  }
  if (c.folder == Folder::GroupWritable) {
    ASSERT_EQ(chown(folder.c_str(), 0, other), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
  }
  if (c.folder == Folder::OthersOwn) {
    ASSERT_EQ(chown(folder.c_str(), other, other), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  const char* command = c.plant == Plant::Link   ? "ln -s ../victim out"
                        : c.plant == Plant::Fifo ? "mkfifo out"
                        : c.plant == Plant::File ? "echo theirs >out"
                                                 : nullptr;
  if (command != nullptr) {
    ASSERT_EQ(test::RunAsOtherUser("cd " + folder + " && " + command), 0);
  }
  if (c.plant == Plant::OurOldPage) top.Write("f/out", "an old and longer page\n");
  struct stat before {};
  lstat(path.c_str(), &before);
  // A reader of the FIFO, so that a write into it is seen rather than waited on.
  const int reader = c.plant == Plant::Fifo ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;

  std::string said;
  if (c.page) {
    const std::unique_ptr<ByteSink> sink = CreateOutputFile(path, &said);
    if (sink != nullptr) {
      EXPECT_TRUE(sink->Write("<!DOCTYPE html>\n", &said)) << said;
      EXPECT_TRUE(sink->Close(&said)) << said;
    }
  } else {
    const int fd = OpenOutputFile(path, 0, 0666, true, &said);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, "trace\n", 6), 6);
      close(fd);
    }
  }
  if (*c.says != '\0') {
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  } else {
    EXPECT_EQ(said, "");
    EXPECT_EQ(top.Read("f/out"), c.page ? "<!DOCTYPE html>\n" : "trace\n");
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    if (c.plant == Plant::OurOldPage) {
      EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed over the old";
    }
  }
  EXPECT_EQ(top.Read("victim"), "keep\n") << "nothing written through a link";
  if (c.plant == Plant::File) {
    EXPECT_EQ(top.Read("f/out"), "theirs\n");
  }
  if (reader >= 0) {
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing written into their FIFO";
    close(reader);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"out"}) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    AsAnotherUser, SharedFolderFile,
    ::testing::Values(
        SharedCase{"TraceGroupWritableLink", false, Folder::GroupWritable, Plant::Link, "is a symbolic link"},
        SharedCase{"TraceOthersFolderLink", false, Folder::OthersOwn, Plant::Link, "is a symbolic link"},
        SharedCase{"TraceOthersFolderFile", false, Folder::OthersOwn, Plant::File, "belongs to user 4321"},
        SharedCase{"PageStickyLink", true, Folder::Sticky, Plant::Link, "is a symbolic link"},
        SharedCase{"PageGroupWritableLink", true, Folder::GroupWritable, Plant::Link, "is a symbolic link"},
        SharedCase{"PageStickyFifo", true, Folder::Sticky, Plant::Fifo, "belongs to user 4321"},
        SharedCase{"PageOthersFolderNothing", true, Folder::OthersOwn, Plant::Nothing, ""},
        SharedCase{"PageStickyOurOldPage", true, Folder::Sticky, Plant::OurOldPage, ""}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return test::ParamName(info.param.name); });

}  // namespace
}  // namespace qz
