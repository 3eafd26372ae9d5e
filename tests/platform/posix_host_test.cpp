/*
 * Checks the host classes for setting files, environment variables, program launch and process
 * exit against the real system. The fixture makes a fresh temporary directory the current one, so
 * tests name files relatively and the scripts they launch write there too. A launch is judged by
 * its LaunchResult and, for scripts, by what they leave on disk. Cases that could end the test
 * process run in a death-test child, whose exit status carries the result back.
 */
#include "platform/posix_host.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory that is the current directory during a test.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qzhost.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it: a process whose current directory is gone cannot ask
    // for its path, and the next SetUp does.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Put(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  // A missing file reads as an empty string, so a test that cares about the difference has to
  // check existence itself.
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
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

TEST_F(SettingFilesTest, ReadGivesWholeContentOrNothing) {
  PosixSettingFiles files;
  EXPECT_EQ(files.Read("QZCHECK.dat"), std::nullopt);
  // The length is given because the text holds a zero byte; without it the string would end after
  // the first three bytes.
  const std::string bytes("2\r\n\0x\n", 6);
  Put("QZCHECK.dat", bytes);
  EXPECT_EQ(files.Read("QZCHECK.dat"), bytes);
}

TEST_F(SettingFilesTest, UpdateOverwritesTheStartOfAnExistingFileOnly) {
  PosixSettingFiles files;
  EXPECT_FALSE(files.Update("access.dat", "1\r\n"));
  EXPECT_FALSE(fs::exists("access.dat")) << "r+ creates nothing";
  // Three new bytes replace the first three of six: 0002\r\n becomes 1\r\n followed by the old
  // 2\r\n, as nothing is truncated.
  Put("access.dat", "0002\r\n");
  EXPECT_TRUE(files.Update("access.dat", "1\r\n"));
  EXPECT_EQ(Get("access.dat"), "1\r\n2\r\n");
}

TEST_F(SettingFilesTest, WriteCreatesOrEmptiesTheFile) {
  PosixSettingFiles files;
  EXPECT_TRUE(files.Write("QZCHECK.dat", "2\r\n"));
  EXPECT_EQ(Get("QZCHECK.dat"), "2\r\n");
  Put("QZCHECK.dat", "0002\r\n");
  EXPECT_TRUE(files.Write("QZCHECK.dat", "1\r\n"));
  EXPECT_EQ(Get("QZCHECK.dat"), "1\r\n");
  EXPECT_FALSE(files.Write("no-such-dir/QZCHECK.dat", "1\r\n"));
}

TEST(PosixEnvironmentTest, SetAndGet) {
  PosixEnvironment env;
  unsetenv("QZ_TEST_VAR");
  EXPECT_EQ(env.Get("QZ_TEST_VAR"), std::nullopt);
  env.Set("QZ_TEST_VAR", "$P$G$G");
  EXPECT_EQ(env.Get("QZ_TEST_VAR"), "$P$G$G");
  // A variable set to the empty string must stay distinct from one that is not set.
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

class LauncherTest : public InTempDir {
 protected:
  VideoMemory video;
  Terminal term{video};  // not opened: the screen is not involved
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
  // $# counts the arguments after the script's own path, so 0 shows that nothing else was passed.
  const std::string path = Script("shell.sh", "#!/bin/sh\necho \"$0|$#|$QZ_TEST_PROMPT\" > out.txt\n");
  EXPECT_EQ(launcher.Run(path), LaunchResult::Ran);
  EXPECT_EQ(Get("out.txt"), path + "|0|$P$G$G\n");
  unsetenv("QZ_TEST_PROMPT");
}

// Does nothing; its address is what RunInterrupted looks for to tell that the SIGQUIT disposition
// came back.
void MarkHandler(int) {}

// Bit 0: the launch failed; bit 1: the program outlived its own SIGINT;
// bit 2: our dispositions were not given back.
int RunInterrupted(PosixLauncher& launcher, const std::string& path) {
  struct sigaction mine {};
  mine.sa_handler = MarkHandler;
  sigemptyset(&mine.sa_mask);
  // SIGQUIT gets a handler while SIGINT is expected to be at its default, so the check covers
  // giving back both kinds of disposition.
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
  // Runs in a child because a SIGINT that reached us would kill the process; that death would not
  // count as exit code 0.
  EXPECT_EXIT(_exit(RunInterrupted(launcher, path)), ::testing::ExitedWithCode(0), "");
}

void ExitHook() {
  // Written without stdio, so the text reaches stderr at once. The anchored pattern in the test
  // then fails if the hook runs twice or not at all.
  const ssize_t r = write(STDERR_FILENO, "[hook]", 6);
  (void)r;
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
  // Read by the parent after the child is gone: the text is there only if Exit flushed the stdio
  // buffer.
  EXPECT_EQ(Get("buffered.txt"), "kept");
}

}  // namespace
}  // namespace qz
