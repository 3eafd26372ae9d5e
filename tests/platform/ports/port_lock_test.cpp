// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/port_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/tmux.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// The tests take the lock in their own process, so this is the pid that the lock file and the
// refusals have to show.
std::string Pid() { return std::to_string(getpid()); }

// Each test gets a temporary folder of its own and passes it to LockPort, so the folders a real
// run would use stay out of it.
class PortLockTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.path(); }
  std::string LockPath(uint16_t io) const { return Dir() + "/" + PortLockName(io); }
  std::vector<std::string> Dirs() const { return {Dir()}; }

  test::TempDir dir_;
};

TEST_F(PortLockTest, TheLockFileIsNamedByThePortAndHoldsThePid) {
  EXPECT_EQ(PortLockName(0x378), "qzcheck-0x378.lock");
  // The digits are upper case and the 0x is lower case. The name is the meeting point of two runs,
  // so both must spell it alike.
  EXPECT_EQ(PortLockName(0xD010), "qzcheck-0xD010.lock");
  std::string error;
  // The descriptor is the lock: it is held for as long as fd is open, and the caller closes it. On
  // failure the result is -1 and the reason is in error.
  const int fd = LockPort(0x378, Dirs(), &error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(dir_.Read(PortLockName(0x378)), Pid() + "\n");
  struct stat st {};
  ASSERT_EQ(stat(LockPath(0x378).c_str(), &st), 0);
  // The mask 07777 drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "no other user opens it to hold a lock on it";
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a shell started from the program does not inherit it";
  close(fd);
}

TEST_F(PortLockTest, ASecondTakerIsRefusedWithTheFirstOnesPidUntilItIsGiven) {
  std::string error;
  const int first = LockPort(0x278, Dirs(), &error);
  ASSERT_GE(first, 0) << error;
  // A second call in the same process is enough to be refused, because the lock belongs to the
  // opened file and not to the process. That is why the message names this test's own pid.
  EXPECT_EQ(LockPort(0x278, Dirs(), &error), -1);
  EXPECT_EQ(error, "direct: the port at 0x278: in use by another qzcheck (pid " + Pid() + ", lock file " +
                       LockPath(0x278) + "); end that one first, or choose another port");
  const int other = LockPort(0x378, Dirs(), &error);
  EXPECT_GE(other, 0) << "another port has a lock of its own: " << error;
  // Closing the descriptor is all it takes to give the port back; the next call succeeds without
  // any other cleanup.
  close(first);
  const int again = LockPort(0x278, Dirs(), &error);
  EXPECT_GE(again, 0) << error;
  close(other);
  close(again);
}

TEST_F(PortLockTest, AnOldFileIsTakenOverAndAPidNotWrittenYetIsUnknown) {
  // A file left behind with no lock on it must not refuse anyone, whatever pid it names. Its text
  // is longer than a new pid line, so writing over it without cutting it first would leave a tail
  // and fail the comparison below.
  dir_.Write(PortLockName(0x378), "99999999 old and longer\n");
  std::string error;
  const int fd = LockPort(0x378, Dirs(), &error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(dir_.Read(PortLockName(0x378)), Pid() + "\n");
  // Empties the file while the lock is still held. The refusal has to come from the lock, with the
  // pid only as information.
  ASSERT_EQ(ftruncate(fd, 0), 0);  // as just after the first one took it
  EXPECT_EQ(LockPort(0x378, Dirs(), &error), -1);
  EXPECT_NE(error.find("(pid unknown, lock file"), std::string::npos) << error;
  close(fd);
}

TEST_F(PortLockTest, AMissingFolderGivesWayToTheNext) {
  fs::create_directory(Dir() + "/second");
  std::string error;
  const int fd = LockPort(0x378, {Dir() + "/missing", Dir() + "/second"}, &error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_TRUE(fs::exists(Dir() + "/second/" + PortLockName(0x378)));
  close(fd);
  // When every folder fails, the error gives the folder with the system's reason for it.
  EXPECT_EQ(LockPort(0x378, {Dir() + "/missing", Dir() + "/gone"}, &error), -1);
  EXPECT_NE(error.find("no folder takes its lock file: " + Dir() + "/missing (No such file or directory)"),
            std::string::npos)
      << error;
}

TEST_F(PortLockTest, AFolderThisUserCannotWriteGivesWayToTheNext) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes every folder";
  fs::create_directory(Dir() + "/closed");
  // Read and search but no write, so the lock file cannot be created there. Root is not bound by
  // these bits, hence the skip above.
  fs::permissions(Dir() + "/closed", fs::perms::owner_read | fs::perms::owner_exec);
  std::string error;
  const int fd = LockPort(0x378, {Dir() + "/closed", Dir()}, &error);
  EXPECT_GE(fd, 0) << error;
  close(fd);
}

// plant puts something at the lock's path before LockPort runs; says is the piece of text that
// both the note and the error must contain for it.
struct TrickCase {
  const char* name;
  void (*plant)(const std::string& lockPath, const std::string& dir);
  const char* says;
};

void PrintTo(const TrickCase& c, std::ostream* os) { *os << c.name << " -> \"" << c.says << "\""; }

// PortLockTest already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class PortLockTrick : public PortLockTest, public ::testing::WithParamInterface<TrickCase> {};

// Whatever stands in the lock file's place in a shared folder is no lock: it
// is passed over untouched, as another user's lock file is, for a folder
// that only this user or root can write, and refused when there is none.
TEST_P(PortLockTrick, AnythingButAPlainFileIsPassedOverUntouched) {
  const TrickCase& c = GetParam();
  // The target of the link cases. Opening the lock's path through such a link and writing a pid
  // would destroy this text.
  dir_.Write("precious", "keep\n");
  c.plant(LockPath(0x378), Dir());
  const std::string own = Dir() + "/own";
  fs::create_directory(own);
  // Sets the mode outright, so the umask has no say: only the owner may write here, which makes it
  // a folder LockPort may fall back to.
  fs::permissions(own, static_cast<fs::perms>(0755));
  std::string error, note;
  // The planted entry stands in the first folder, so success here means that the second one was
  // used. The note tells of the detour, while the call still counts as a success.
  const int fd = LockPort(0x378, {Dir(), own}, &error, &note);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(note, "direct: the port at 0x378: the lock file " + LockPath(0x378) + " " + c.says +
                      ", not trusted; locked " + own + "/" + PortLockName(0x378) + " instead");
  close(fd);
  // The same obstacle with no folder to fall back to: now the call is refused, and the reason
  // moves from the note to the error.
  EXPECT_EQ(LockPort(0x378, {Dir()}, &error), -1);
  EXPECT_NE(error.find(std::string(c.says) + ", not trusted, and no folder that only this user or root can write"),
            std::string::npos)
      << error;
  // Read after both calls, so neither the detour nor the refusal may have written through a link.
  EXPECT_EQ(dir_.Read("precious"), "keep\n");
}

// The hard link is a regular file by type, yet "is no plain file" is expected, so the type alone
// cannot decide. The fifo has no reader, so an ordinary open for writing would block and hang the
// test.
INSTANTIATE_TEST_SUITE_P(
    Tricks, PortLockTrick,
    ::testing::Values(
        TrickCase{"SymbolicLink",
                  [](const std::string& path, const std::string& dir) { fs::create_symlink(dir + "/precious", path); },
                  "is a symbolic link"},
        TrickCase{"DanglingLink",
                  [](const std::string& path, const std::string& dir) { fs::create_symlink(dir + "/nowhere", path); },
                  "is a symbolic link"},
        TrickCase{
            "HardLink",
            [](const std::string& path, const std::string& dir) { fs::create_hard_link(dir + "/precious", path); },
            "is no plain file"},
        TrickCase{"Folder", [](const std::string& path, const std::string&) { fs::create_directory(path); },
                  "is a folder"},
        TrickCase{"Fifo", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0644); },
                  "is no plain file"}),
    [](const ::testing::TestParamInfo<TrickCase>& info) { return std::string(info.param.name); });

// What another user (run as such) does in a shared folder: whatever stands
// at the lock's name, the lock is taken where they cannot reach it, and they
// can never hold a lock on it that would refuse the next run.
struct OtherUserCase {
  const char* name;
  bool rootsOldFile;    // a lock file of root's, 0644, from before
  const char* command;  // run as the other user in the shared folder; L: the lock's name
  const char* says;     // the note: where the lock was taken instead; empty: none
};

void PrintTo(const OtherUserCase& c, std::ostream* os) { *os << c.name << " -> \"" << c.says << "\""; }

class PortLockOtherUser : public PortLockTest, public ::testing::WithParamInterface<OtherUserCase> {};

// Each row plays one run: the folders are made, the other user acts, LockPort takes the lock, and
// then the other user tries to lock the same file.
TEST_P(PortLockOtherUser, TakesNothingOfTheirsAndLeavesThemNoHold) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's files need root";
  const OtherUserCase& c = GetParam();
  const std::string shared = Dir() + "/shared", own = Dir() + "/own";
  // The other user has to pass through the temporary folder to reach the shared one.
  fs::permissions(Dir(), static_cast<fs::perms>(0755));
  // 01777 is writable by everyone with the sticky bit, as /tmp is; 0755 leaves writing to the
  // owner, here root. The modes are set after creation because the umask would trim them.
  for (const auto& [dir, mode] : {std::pair{shared, 01777}, {own, 0755}}) {
    fs::create_directory(dir);
    fs::permissions(dir, static_cast<fs::perms>(mode));
  }
  const std::string name = PortLockName(0x378);
  // With 0644 others could open the old file for reading, which is enough for a shared lock. The
  // file is still expected to be used, so the last check of the test fails unless LockPort also
  // narrows its mode.
  if (c.rootsOldFile) {
    std::ofstream(shared + "/" + name) << "1\n";
    fs::permissions(shared + "/" + name, static_cast<fs::perms>(0644));
  }
  if (*c.command != '\0') {
    // The command must succeed, or the row would test an untouched folder without anyone noticing.
    ASSERT_EQ(test::RunAsOtherUser("cd " + shared + " && L=" + name + " && " + c.command), 0);
  }
  std::string error, note;
  const int fd = LockPort(0x378, {shared, own}, &error, &note);
  ASSERT_GE(fd, 0) << error;
  EXPECT_NE(note.find(c.says), std::string::npos) << note;
  const std::string where = *c.says == '\0' ? "shared" : "own";
  // Searching for an empty text succeeds in any note, so the rows that expect none need this
  // comparison of their own.
  if (*c.says == '\0') {
    EXPECT_EQ(note, "");
  }
  EXPECT_EQ(dir_.Read(where + "/" + name), Pid() + "\n");
  const std::string taken = Dir() + "/" + where + "/" + name;
  // Closed before the other user's attempt. Otherwise this process's own lock would make flock
  // fail and the check would prove nothing about access to the file.
  close(fd);
  // flock runs true and exits with 0 only if it could open the file and got the shared lock, so
  // any other exit code is the wanted result.
  EXPECT_NE(test::RunAsOtherUser("flock -s -n " + taken + " true 2>/dev/null"), 0)
      << "another user holds a shared lock on " << taken;
}

// The first two rows expect the lock in the shared folder without a note; the other four expect it
// in the folder of root's own. 4321 is the user id that owns what the command makes.
INSTANTIATE_TEST_SUITE_P(
    AsAnotherUser, PortLockOtherUser,
    ::testing::Values(OtherUserCase{"Nothing", false, "", ""}, OtherUserCase{"RootsOldFile", true, "", ""},
                      OtherUserCase{"TheirLink", false, "ln -s /etc/passwd $L", "is a symbolic link, not trusted"},
                      OtherUserCase{"TheirFolder", false, "mkdir $L", "is a folder, not trusted"},
                      OtherUserCase{"TheirFifo", false, "mkfifo $L", "is no plain file, not trusted"},
                      OtherUserCase{"TheirFile", false, "echo 1 >$L", "belongs to user 4321, not trusted"}),
    [](const ::testing::TestParamInfo<OtherUserCase>& info) { return std::string(info.param.name); });

TEST(PortLock, TheFoldersAreSharedByEveryUserThenRootsOwn) {
  // The order is part of the agreement between runs: LockPort walks the list from the front, so
  // two runs meet at the same file only if both walk it alike.
  EXPECT_EQ(LockDirectories(), (std::vector<std::string>{"/run/lock", "/tmp", "/run"}));
}

// Another user can make the lock file in a shared folder, write a forged pid
// and hold its lock: that file is not trusted, and the lock goes to a folder
// only this user or root can write, or is refused when there is none.
TEST_F(PortLockTest, AnotherUsersLockFileIsNotTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file another user's needs root";
  const std::string shared = Dir() + "/shared", other = Dir() + "/other", own = Dir() + "/own";
  // Two folders open to everyone and one that only root can write, so the test can tell which kind
  // LockPort turns to after the first is ruled out.
  for (const auto& [dir, mode] : {std::pair{shared, 01777}, {other, 01777}, {own, 0755}}) {
    fs::create_directory(dir);
    fs::permissions(dir, static_cast<fs::perms>(mode));
  }
  const std::string forged = shared + "/" + PortLockName(0x378);
  std::ofstream(forged) << "1\n";
  ASSERT_EQ(chown(forged.c_str(), 4321, 4321), 0);
  // A read-only descriptor is enough for an exclusive flock. It stays open until the end of the
  // test, so the forged file is locked during every call below.
  const int held = open(forged.c_str(), O_RDONLY);  // its owner holds the lock
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  std::string error, note;
  const int fd = LockPort(0x378, {shared, other, own}, &error, &note);
  ASSERT_GE(fd, 0) << error;
  // Although that file is locked, the note speaks of its owner and not of a port in use: ownership
  // decides before the lock or the pid in the file counts.
  EXPECT_EQ(note, "direct: the port at 0x378: the lock file " + forged + " belongs to user 4321, not trusted; locked " +
                      own + "/" + PortLockName(0x378) + " instead");
  // The second shared folder is free and would work, but once a foreign file is met only a folder
  // closed to others will do. A merely missing folder, by contrast, just gives way to the next.
  EXPECT_FALSE(fs::exists(other + "/" + PortLockName(0x378))) << "no other shared folder is taken";
  // The second call takes the same detour and so ends at the same file. If the two could settle in
  // different folders, both would hold the port.
  EXPECT_EQ(LockPort(0x378, {shared, other, own}, &error), -1) << "a second run meets the first";
  EXPECT_NE(error.find("in use by another qzcheck (pid " + Pid()), std::string::npos) << error;
  close(fd);

  // Without the closed folder there is nowhere left to go, so the call fails, although the second
  // shared folder is still free.
  EXPECT_EQ(LockPort(0x378, {shared, other}, &error, &note), -1);
  EXPECT_NE(error.find("belongs to user 4321, not trusted, and no folder that only this user or root can write"),
            std::string::npos)
      << error;
  close(held);
}

}  // namespace
}  // namespace qz
