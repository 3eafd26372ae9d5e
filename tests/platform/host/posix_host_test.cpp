// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/posix_host.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/signals.h"
#include "tests/support/child.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory that is the current directory during a test.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qzhost.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Put(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The names in the current directory, sorted.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // An executable script in the temporary directory; its absolute path.
  std::string Script(const std::string& name, const std::string& text) {
    Put(name, text);
    chmod(name.c_str(), 0755);
    return (dir_ / name).string();
  }

  fs::path dir_;
  fs::path old_;
};

using SettingFilesTest = InTempDir;

TEST_F(SettingFilesTest, ReadGivesTheContentOrNothing) {
  PosixSettingFiles files;
  EXPECT_EQ(files.Read("QZCHECK.dat"), std::nullopt);
  const std::string bytes("2\r\n\0x\n", 6);
  Put("QZCHECK.dat", bytes);
  EXPECT_EQ(files.Read("QZCHECK.dat"), bytes);
  ASSERT_EQ(symlink("QZCHECK.dat", "link.dat"), 0);
  EXPECT_EQ(files.Read("link.dat"), bytes) << "a link to a regular file reads as the file";
  ASSERT_EQ(symlink("missing", "dangling.dat"), 0);
  EXPECT_EQ(files.Read("dangling.dat"), std::nullopt);
}

// Anything but a regular file reads as a file without a number, at once; a
// big file is read only as far as a number could need.
TEST_F(SettingFilesTest, ReadTakesOnlyRegularFilesAndABoundedAmount) {
  struct Case {
    const char* name;
    void (*make)();
    std::string want;
  };
  const Case cases[] = {
      {"FIFO without a writer", [] { ASSERT_EQ(mkfifo("QZCHECK.dat", 0600), 0); }, ""},
      {"link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "QZCHECK.dat"), 0); }, ""},
      {"link to /dev/tty", [] { ASSERT_EQ(symlink("/dev/tty", "QZCHECK.dat"), 0); }, ""},
      {"directory", [] { ASSERT_EQ(mkdir("QZCHECK.dat", 0700), 0); }, ""},
      {"big file", [] { Put("QZCHECK.dat", "1\r\n" + std::string(3 << 20, 'x')); },
       "1\r\n" + std::string(kSettingReadLimit - 3, 'x')},
  };
  PosixSettingFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("QZCHECK.dat");
    c.make();
    EXPECT_EQ(files.Read("QZCHECK.dat"), c.want);
  }
}

// The setting files in a folder another user reaches, what that user (run
// as such) left there read by root: only a file of root's is read, and one
// that is not is said on standard error, never read (it would choose the
// port, or a link would tell the first byte of a file only root may read).
struct SharedSettingCase {
  const char* name;
  mode_t folderMode;
  uid_t folderOwner, folderGroup;  // kOtherUser for the other user's
  const char* command;             // run as the other user in the folder; empty: root writes "2"
  const char* told;                // empty: read, nothing said
};

void PrintTo(const SharedSettingCase& c, std::ostream* os) { *os << c.name << " -> \"" << c.told << "\""; }

class TellingFiles : public PosixSettingFiles {
 public:
  std::vector<std::string> told;

 protected:
  void Tell(const std::string& line) override { told.push_back(line); }
};

class SharedSettingFiles : public InTempDir, public ::testing::WithParamInterface<SharedSettingCase> {};

TEST_P(SharedSettingFiles, AreReadOnlyWhenTheUserOrRootOwnsThem) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's files need root";
  const SharedSettingCase& c = GetParam();
  Put("secret", "1\n");  // root's alone
  ASSERT_EQ(chmod("secret", 0600), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  ASSERT_EQ(mkdir("f", 0700), 0);
  ASSERT_EQ(chown("f", c.folderOwner, c.folderGroup), 0);
  ASSERT_EQ(chmod("f", c.folderMode), 0);
  fs::current_path("f");
  if (*c.command != '\0') {
    ASSERT_EQ(test::RunAsOtherUser("cd " + (dir_ / "f").string() + " && " + c.command), 0);
  } else {
    Put("access.dat", "2\r\n");
  }
  TellingFiles files;
  const std::optional<std::string> read = files.Read("access.dat");
  if (*c.told == '\0') {
    EXPECT_EQ(read, "2\r\n");
    EXPECT_EQ(files.told, std::vector<std::string>{});
  } else {
    EXPECT_EQ(read, std::nullopt);
    EXPECT_EQ(files.told, std::vector<std::string>{std::string("qzcheck: setting file 'access.dat' ") + c.told});
  }
}

constexpr uid_t kOther = test::kOtherUser;
constexpr const char* kTheirs = "belongs to user 4321, in a folder that others can write; not used";

INSTANTIATE_TEST_SUITE_P(
    AsAnotherUser, SharedSettingFiles,
    ::testing::Values(SharedSettingCase{"StickyTheirFile", 01777, 0, 0, "echo 0 >access.dat", kTheirs},
                      SharedSettingCase{"GroupWritableTheirFile", 0770, 0, kOther, "echo 0 >access.dat", kTheirs},
                      SharedSettingCase{"TheirFolderTheirFile", 0755, kOther, kOther, "echo 0 >access.dat", kTheirs},
                      SharedSettingCase{"StickyTheirLinkToASecret", 01777, 0, 0, "ln -s ../secret access.dat",
                                        "is a symbolic link in a folder that others can write; not followed"},
                      SharedSettingCase{"StickyOurFile", 01777, 0, 0, "", ""}),
    [](const ::testing::TestParamInfo<SharedSettingCase>& info) { return std::string(info.param.name); });

TEST_F(SettingFilesTest, UpdateOverwritesTheStartOfAnExistingFileOnly) {
  PosixSettingFiles files;
  EXPECT_EQ(files.Update("access.dat", "1\r\n"), "");
  EXPECT_FALSE(fs::exists("access.dat")) << "r+ creates nothing";
  Put("access.dat", "0002\r\n");
  EXPECT_EQ(files.Update("access.dat", "1\r\n"), "");
  EXPECT_EQ(Get("access.dat"), "1\r\n2\r\n");
  Put("access.dat", "7");
  EXPECT_EQ(files.Update("access.dat", "1\r\n"), "");
  EXPECT_EQ(Get("access.dat"), "1\r\n");
  const std::string big = "0\r\n" + std::string(300000, 'z') + "end";
  Put("access.dat", big);
  EXPECT_EQ(files.Update("access.dat", "2\r\n"), "");
  EXPECT_EQ(Get("access.dat"), "2\r\n" + big.substr(3)) << "every old byte after the new ones";
}

TEST_F(SettingFilesTest, WriteCreatesOrEmptiesTheFile) {
  PosixSettingFiles files;
  EXPECT_EQ(files.Write("QZCHECK.dat", "2\r\n"), "");
  EXPECT_EQ(Get("QZCHECK.dat"), "2\r\n");
  Put("QZCHECK.dat", "0002\r\n");
  EXPECT_EQ(files.Write("QZCHECK.dat", "1\r\n"), "");
  EXPECT_EQ(Get("QZCHECK.dat"), "1\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"QZCHECK.dat"}) << "no file left beside it";
}

TEST_F(SettingFilesTest, ASaveKeepsTheModeOfTheOldFile) {
  PosixSettingFiles files;
  Put("QZCHECK.dat", "2\r\n");
  Put("access.dat", "2\r\n");
  ASSERT_EQ(chmod("QZCHECK.dat", 0640), 0);
  ASSERT_EQ(chmod("access.dat", 0604), 0);
  EXPECT_EQ(files.Write("QZCHECK.dat", "1\r\n"), "");
  EXPECT_EQ(files.Update("access.dat", "1\r\n"), "");
  struct stat st {};
  ASSERT_EQ(stat("QZCHECK.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat("access.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A link is never followed: QZCHECK.dat's is replaced by the saved file, and
// access.dat, whose update would read the link's target (another user's
// file, a huge sparse one), is not saved. What a link points to is never
// written nor copied.
TEST_F(SettingFilesTest, ALinkIsReplacedOrRefusedAndItsTargetLeftAlone) {
  struct Case {
    const char* name;
    const char* file;
    bool update;
    const char* target;  // where the link points
    const char* reason;
  };
  const Case cases[] = {
      {"QZCHECK.dat to a file", "QZCHECK.dat", false, "other.txt", ""},
      {"QZCHECK.dat to /dev/null", "QZCHECK.dat", false, "/dev/null", ""},
      {"access.dat to a file", "access.dat", true, "other.txt", "a symbolic link, not followed"},
      {"access.dat to /dev/zero", "access.dat", true, "/dev/zero", "a symbolic link, not followed"},
  };
  PosixSettingFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(c.file);
    Put("other.txt", "0002\r\n");
    ASSERT_EQ(symlink(c.target, c.file), 0);
    EXPECT_EQ(c.update ? files.Update(c.file, "1\r\n") : files.Write(c.file, "1\r\n"), c.reason);
    const bool saved = std::string(c.reason).empty();
    EXPECT_EQ(fs::is_symlink(c.file), !saved);
    if (saved) {
      EXPECT_EQ(Get(c.file), "1\r\n");
    }
    EXPECT_EQ(Get("other.txt"), "0002\r\n") << "the link's target is untouched";
  }
}

// A file that has another name (a hard link planted in a shared folder) is
// neither replaced nor read; a set-user-ID or set-group-ID bit is not kept.
TEST_F(SettingFilesTest, AHardLinkIsRefusedAndNoSetIdBitIsKept) {
  PosixSettingFiles files;
  for (const char* file : {"QZCHECK.dat", "access.dat"}) {
    SCOPED_TRACE(file);
    Put("victim.txt", "0002\r\nsecret");
    ASSERT_EQ(link("victim.txt", file), 0);
    const bool update = std::string(file) == "access.dat";
    EXPECT_EQ(update ? files.Update(file, "1\r\n") : files.Write(file, "1\r\n"),
              "has 1 other hard link(s); not replaced");
    EXPECT_EQ(Get(file), "0002\r\nsecret");
    fs::remove(file);
    Put(file, "0002\r\n");
    ASSERT_EQ(chmod(file, 06755), 0);
    EXPECT_EQ(update ? files.Update(file, "1\r\n") : files.Write(file, "1\r\n"), "");
    struct stat st {};
    ASSERT_EQ(stat(file, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
  }
}

// Whatever stands at a name a save might have used beside the file (a
// folder, a link, a FIFO, a hard link, another user's file), the save makes
// a file of its own, leaves that alone and leaves nothing behind.
TEST_F(SettingFilesTest, NothingPlantedBesideTheFileIsUsed) {
  struct Case {
    const char* name;
    void (*plant)(const char* at);
  };
  const Case cases[] = {
      {"folder", [](const char* at) { ASSERT_EQ(mkdir(at, 0700), 0); }},
      {"link", [](const char* at) { ASSERT_EQ(symlink("victim.txt", at), 0); }},
      {"FIFO", [](const char* at) { ASSERT_EQ(mkfifo(at, 0600), 0); }},
      {"hard link", [](const char* at) { ASSERT_EQ(link("victim.txt", at), 0); }},
      {"another user's file",
       [](const char* at) {
         Put(at, "theirs");
         if (geteuid() == 0) {
           ASSERT_EQ(chown(at, 4321, 4321), 0);
         }
       }},
  };
  PosixSettingFiles files;
  for (const Case& c : cases) {
    for (const char* file : {"QZCHECK.dat", "access.dat"}) {
      SCOPED_TRACE(std::string(c.name) + " beside " + file);
      for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
      Put("victim.txt", "keep");
      Put(file, "0002\r\n");
      const std::string planted = std::string(file) + ".new";
      c.plant(planted.c_str());
      const auto before = Names();
      const bool update = std::string(file) == "access.dat";
      EXPECT_EQ(update ? files.Update(file, "1\r\n") : files.Write(file, "1\r\n"), "");
      EXPECT_EQ(Get(file), update ? "1\r\n2\r\n" : "1\r\n");
      struct stat st {};
      ASSERT_EQ(lstat(file, &st), 0);
      EXPECT_EQ(st.st_uid, geteuid()) << "the saved file is ours";
      EXPECT_EQ(Get("victim.txt"), "keep");
      EXPECT_EQ(Names(), before);
    }
  }
}

// Saves at the same time each make a whole file: a reader never sees an
// empty or a mixed one, and no save fails for another's sake.
TEST_F(SettingFilesTest, SavesAtTheSameTimeNeverCollide) {
  PosixSettingFiles files;
  Put("QZCHECK.dat", "0\r\n");
  Put("access.dat", "0\r\n");
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, torn{0};
  constexpr int kSavers = 4;
  std::vector<std::thread> savers;
  savers.reserve(kSavers);
  for (int t = 0; t < kSavers; ++t) {
    savers.emplace_back([&, t] {
      const std::string line = std::to_string(t % 3) + "\r\n";
      for (int i = 0; i < 300; ++i) {
        if (!files.Write("QZCHECK.dat", line).empty()) ++failures;
        if (!files.Update("access.dat", line).empty()) ++failures;
      }
    });
  }
  std::thread reader([&] {
    while (!done.load()) {
      for (const char* file : {"QZCHECK.dat", "access.dat"}) {
        const std::optional<std::string> text = files.Read(file);
        if (!text || text->size() != 3 || (*text)[1] != '\r') ++torn;
      }
    }
  });
  for (std::thread& s : savers) s.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"QZCHECK.dat", "access.dat"}));
}

// Fails the writes after `allowed` bytes with `err`, or the sync.
class FailingFiles : public PosixSettingFiles {
 public:
  size_t allowed = SIZE_MAX;
  int writeError = ENOSPC;
  int syncError = 0;
  size_t written = 0;

 protected:
  ssize_t WriteSome(int fd, const void* data, size_t size) override {
    if (written >= allowed) {
      errno = writeError;
      return -1;
    }
    // One byte at a time, as a slow device might take them.
    const ssize_t n = PosixSettingFiles::WriteSome(fd, data, 1);
    if (n > 0) written += static_cast<size_t>(n);
    (void)size;
    return n;
  }
  int Sync(int fd) override {
    if (syncError != 0) {
      errno = syncError;
      return -1;
    }
    return PosixSettingFiles::Sync(fd);
  }
};

TEST_F(SettingFilesTest, ShortWritesStillSaveEveryByte) {
  FailingFiles files;
  Put("access.dat", "0002\r\nrest");
  EXPECT_EQ(files.Update("access.dat", "1\r\n"), "");
  EXPECT_EQ(Get("access.dat"), "1\r\n2\r\nrest");
  EXPECT_EQ(files.Write("QZCHECK.dat", "1\r\n"), "");
  EXPECT_EQ(Get("QZCHECK.dat"), "1\r\n");
}

// A save that fails says why and leaves the old file exactly as it was, with
// no new file left beside it.
TEST_F(SettingFilesTest, AFailedSaveLeavesTheOldFile) {
  struct Case {
    const char* name;
    const char* file;  // QZCHECK.dat is written, access.dat updated
    void (*make)(FailingFiles&);
    std::string reason;
  };
  const Case cases[] = {
      {"disk full at once", "QZCHECK.dat", [](FailingFiles& f) { f.allowed = 0; }, "No space left on device"},
      {"disk full after a byte", "QZCHECK.dat", [](FailingFiles& f) { f.allowed = 1; }, "No space left on device"},
      {"disk full copying the old bytes", "access.dat", [](FailingFiles& f) { f.allowed = 4; },
       "No space left on device"},
      {"file too large", "access.dat",
       [](FailingFiles& f) {
         f.allowed = 0;
         f.writeError = EFBIG;
       },
       "File too large"},
      {"sync fails", "QZCHECK.dat", [](FailingFiles& f) { f.syncError = EIO; }, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    Put("victim.txt", "keep");
    const std::string old = "0002\r\nold bytes";
    Put(c.file, old);
    FailingFiles files;
    c.make(files);
    const bool update = std::string(c.file) == "access.dat";
    EXPECT_EQ(update ? files.Update(c.file, "1\r\n") : files.Write(c.file, "1\r\n"), c.reason);
    EXPECT_EQ(Get(c.file), old);
    EXPECT_EQ(Names(), (std::vector<std::string>{c.file, "victim.txt"})) << "nothing left beside it";
    EXPECT_EQ(Get("victim.txt"), "keep");
  }
}

TEST_F(SettingFilesTest, FilesThatCannotBeSavedSayWhy) {
  PosixSettingFiles files;
  EXPECT_EQ(files.Write("no-such-dir/QZCHECK.dat", "1\r\n"), "No such file or directory");
  ASSERT_EQ(mkdir("QZCHECK.dat", 0700), 0);
  EXPECT_EQ(files.Write("QZCHECK.dat", "1\r\n"), "Is a directory");
  EXPECT_TRUE(fs::is_directory("QZCHECK.dat"));
  EXPECT_EQ(Names(), std::vector<std::string>{"QZCHECK.dat"});
  // An access.dat that is no regular file is not updated, and a FIFO does not block.
  ASSERT_EQ(mkfifo("access.dat", 0600), 0);
  EXPECT_EQ(files.Update("access.dat", "1\r\n"), "not a regular file");
  EXPECT_TRUE(fs::is_fifo("access.dat"));
  fs::remove("access.dat");
  ASSERT_EQ(mkdir("access.dat", 0700), 0);
  EXPECT_EQ(files.Update("access.dat", "1\r\n"), "not a regular file");
  EXPECT_TRUE(fs::is_directory("access.dat"));
}

TEST(PosixEnvironmentTest, HostNameIsTheKernelsNodeName) {
  std::ifstream proc("/proc/sys/kernel/hostname");
  std::string name;
  if (!std::getline(proc, name)) GTEST_SKIP() << "no /proc/sys/kernel/hostname";
  PosixEnvironment env;
  EXPECT_EQ(env.HostName(), name);
}

TEST(PosixEnvironmentTest, SetAndGet) {
  PosixEnvironment env;
  unsetenv("QZ_TEST_VAR");
  EXPECT_EQ(env.Get("QZ_TEST_VAR"), std::nullopt);
  env.Set("QZ_TEST_VAR", "$P$G$G");
  EXPECT_EQ(env.Get("QZ_TEST_VAR"), "$P$G$G");
  env.Set("QZ_TEST_VAR", "");
  EXPECT_EQ(env.Get("QZ_TEST_VAR"), "");
  unsetenv("QZ_TEST_VAR");
}

TEST(LaunchErrors, MapToTheShellMessages) {
  struct Case {
    int err;
    LaunchResult result;
  };
  const Case cases[] = {
      {ENOENT, LaunchResult::NotFound},      {ENOTDIR, LaunchResult::NotFound},   {ENOMEM, LaunchResult::NoMemory},
      {E2BIG, LaunchResult::NoMemory},       {EAGAIN, LaunchResult::NoMemory},    {EACCES, LaunchResult::OtherFailure},
      {ENOEXEC, LaunchResult::OtherFailure}, {ELOOP, LaunchResult::OtherFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(LaunchResultForErrno(c.err), c.result) << std::strerror(c.err);
}

// A terminal that is not there: the screen is not involved.
class NoScreen : public FullScreenTerminal {
 public:
  int Fd() const override { return -1; }
  void EnterFullScreen() override {}
  void LeaveFullScreen() override {}
  void PrepareExit() override {}
};

class LauncherTest : public InTempDir {
 protected:
  NoScreen term;
  PosixLauncher launcher{term};
};

TEST_F(LauncherTest, ResultByPath) {
  Put("plain.txt", "not a program\n");
  const std::string plain = (dir_ / "plain.txt").string();
  const std::string badInterpreter = Script("bad.sh", "#!/no/such/interpreter\n");
  struct Case {
    std::string path;
    LaunchResult result;
  };
  const Case cases[] = {
      {"/no/such/dir/command.com", LaunchResult::NotFound},
      {"", LaunchResult::NotFound},
      {plain + "/sh", LaunchResult::NotFound},   // a file where a directory should be
      {badInterpreter, LaunchResult::NotFound},  // exec itself reports the missing file
      {plain, LaunchResult::OtherFailure},       // not executable
      {dir_.string(), LaunchResult::OtherFailure},
      {"/bin/true", LaunchResult::Ran},
      {"/bin/false", LaunchResult::Ran},  // the exit status is not looked at
  };
  for (const Case& c : cases) EXPECT_EQ(launcher.Run(c.path), c.result) << "'" << c.path << "'";
}

TEST_F(LauncherTest, ProgramGetsItsPathAsOnlyArgumentAndOurEnvironment) {
  PosixEnvironment env;
  env.Set("QZ_TEST_PROMPT", "$P$G$G");
  const std::string path = Script("shell.sh", "#!/bin/sh\necho \"$0|$#|$QZ_TEST_PROMPT\" > out.txt\n");
  EXPECT_EQ(launcher.Run(path), LaunchResult::Ran);
  EXPECT_EQ(Get("out.txt"), path + "|0|$P$G$G\n");
  unsetenv("QZ_TEST_PROMPT");
}

void MarkHandler(int) {}

// Bit 0: the launch failed; bit 1: the program outlived its own SIGINT;
// bit 2: our dispositions were not given back.
int RunInterrupted(PosixLauncher& launcher, const std::string& path) {
  struct sigaction mine {};
  mine.sa_handler = MarkHandler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGQUIT, &mine, nullptr);
  const LaunchResult r = launcher.Run(path);
  struct sigaction intNow {};
  struct sigaction quitNow {};
  sigaction(SIGINT, nullptr, &intNow);
  sigaction(SIGQUIT, nullptr, &quitNow);
  int code = 0;
  if (r != LaunchResult::Ran) code |= 1;
  if (fs::exists("marker")) code |= 2;
  if (intNow.sa_handler != SIG_DFL || quitNow.sa_handler != MarkHandler) code |= 4;
  return code;
}

TEST_F(LauncherTest, CtrlCInTheShellReachesTheShellNotUs) {
  // The script interrupts its parent (us), then itself: we must survive, it
  // must not (its SIGINT is back to the default), and our own disposition
  // is back afterwards.
  const std::string path = Script("int.sh", "#!/bin/sh\nkill -INT $PPID\nkill -INT $$\necho survived > marker\n");
  EXPECT_EXIT(_exit(RunInterrupted(launcher, path)), ::testing::ExitedWithCode(0), "");
}

void ExitHook() {
  const ssize_t r = write(STDERR_FILENO, "[hook]", 6);
  (void)r;
}

TEST_F(InTempDir, ProcessExitReportsItsLinesAfterTheCleanUp) {
  EXPECT_EXIT(
      {
        AddCleanupHook(ExitHook);
        PosixProcess process;
        process.ReportAtExit("qzcheck: QZCHECK.dat not saved: No space left on device");
        process.Exit(1);
      },
      ::testing::ExitedWithCode(1), "^\\[hook\\]qzcheck: QZCHECK.dat not saved: No space left on device\n$");
}

TEST_F(InTempDir, ProcessExitRunsCleanupOnceFlushesAndGivesTheStatus) {
  EXPECT_EXIT(
      {
        AddCleanupHook(ExitHook);
        FILE* f = std::fopen("buffered.txt", "w");
        std::fputs("kept", f);  // still in the stdio buffer
        PosixProcess().Exit(7);
      },
      ::testing::ExitedWithCode(7), "^\\[hook\\]$");
  EXPECT_EQ(Get("buffered.txt"), "kept");
}

// How the program to be hung up behaves.
enum class Child { SharesOurGroup, OwnGroup, Stopped, IgnoresHangUp };

struct HangUpCase {
  const char* name;
  Child child;
  bool ends;
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name << ": child kind " << static_cast<int>(c.child) << (c.ends ? ", ends" : ", goes on");
}

std::string HangUpCaseName(const ::testing::TestParamInfo<HangUpCase>& info) { return info.param.name; }

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpTest, SendsSighupAsATerminalHangUpWould) {
  const HangUpCase& c = GetParam();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (c.child == Child::OwnGroup) setpgid(0, 0);
    if (c.child == Child::IgnoresHangUp) signal(SIGHUP, SIG_IGN);
    if (write(ready[1], "r", 1) != 1) _exit(9);
    for (;;) pause();
  }
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);
  if (c.child == Child::Stopped) {
    kill(pid, SIGSTOP);
    int stopped = 0;
    ASSERT_EQ(waitpid(pid, &stopped, WUNTRACED), pid);
  }
  int status = 0;
  EXPECT_EQ(HangUpProgram(pid, -1, &status), c.ends);
  if (c.ends) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, HangUpTest,
                         ::testing::Values(HangUpCase{"InOurGroup", Child::SharesOurGroup, true},
                                           HangUpCase{"InItsOwnGroup", Child::OwnGroup, true},
                                           HangUpCase{"Stopped", Child::Stopped, true},
                                           HangUpCase{"IgnoringIt", Child::IgnoresHangUp, false}),
                         HangUpCaseName);

TEST(HangUp, OnlyTheProgramWhenItSharesOurGroup) {
  // Were the group hung up, this test process would die with it.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (;;) pause();
  }
  int status = 0;
  EXPECT_TRUE(HangUpProgram(pid, -1, &status));
  EXPECT_EQ(getpgid(pid), -1);
}

}  // namespace
}  // namespace qz
