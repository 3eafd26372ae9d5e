// SPDX-License-Identifier: GPL-2.0-or-later
// The report file on the real file system: lines appended after what is
// there, never glued onto a line cut short, FIFOs opened without blocking,
// and the check that two names are one file.
#include "platform/host/append_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qz {
namespace {

// Runs AppendFile against real files in a fresh folder under /tmp, one folder per test. Tests put
// content or a FIFO at a name, open it through the fixture's Open, which also records the error
// text if that fails, append lines and read the bytes back. The path must be set up before
// opening, because what stands there decides whether a newline is put in first or the open is
// refused. The destructor empties and removes the folder.
class AppendFileTest : public ::testing::Test {
 protected:
  AppendFileTest() {
    char dir[] = "/tmp/qzappendXXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a literal.
    dir_ = mkdtemp(dir);
    path = dir_ + "/r.jsonl";
  }
  ~AppendFileTest() override {
    // rmdir takes only an empty folder, so each name a test may have made goes first; removing one
    // that was not made just fails.
    for (const char* name : {"/r.jsonl", "/fifo", "/link"}) std::remove((dir_ + name).c_str());
    rmdir(dir_.c_str());
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test opens it.
  void WriteFile(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  std::string ReadFile() const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::unique_ptr<AppendFile> Open(const std::string& name) const {
    std::string error;
    auto file = AppendFile::Open(name, "report file", &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
  }
  std::string Dir(const char* name) const { return dir_ + name; }

  std::string path;

 private:
  std::string dir_;
};

struct TailCase {
  const char* name;
  const char* before;  // the file's content before the run; nullptr: no file
  const char* after;   // after appending "x\n" and "y\n"
};

void PrintTo(const TailCase& c, std::ostream* os) {
  *os << c.name << ": \"" << (c.before != nullptr ? c.before : "(none)") << "\" -> \"" << c.after << "\"";
}

class AppendFileTail : public AppendFileTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(AppendFileTail, StartsOnAFreshLineOnlyAfterALineCutShort) {
  if (GetParam().before != nullptr) WriteFile(GetParam().before);
  auto file = Open(path);
  ASSERT_NE(file, nullptr);
  std::string error;
  EXPECT_TRUE(file->Append("x\n", &error)) << error;
  // The second append shows that the newline is put in at most once: the file now ends in "x\n",
  // so "y\n" follows directly.
  EXPECT_TRUE(file->Append("y\n", &error)) << error;
  EXPECT_EQ(ReadFile(), GetParam().after);
}

// CutShort ends without a newline, so one is added before "x"; WholeLines and BlankLineKept
// already end in one and get none, nor does an empty file.
INSTANTIATE_TEST_SUITE_P(Files, AppendFileTail,
                         ::testing::Values(TailCase{"NoFile", nullptr, "x\ny\n"}, TailCase{"Empty", "", "x\ny\n"},
                                           TailCase{"WholeLines", "a\nb\n", "a\nb\nx\ny\n"},
                                           TailCase{"CutShort", "a\n{\"event\":\"st", "a\n{\"event\":\"st\nx\ny\n"},
                                           TailCase{"BlankLineKept", "a\n\n", "a\n\nx\ny\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// In a child, under a file size limit: a line that does not fit is cut
// short, and the next one, once there is room, starts on a fresh line.
TEST_F(AppendFileTest, ALineTornByAFullFileIsNotGluedOnto) {
  // The size limit and the ignored signal are process-wide, so a child takes them and the test
  // process keeps its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process; ignored, it lets the write fail with EFBIG, which
    // becomes the error text checked below.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit as it was, put back later; rlim_max is never lowered, so raising the soft
    // limit again is allowed.
    const rlim_t hard = limit.rlim_cur;
    limit.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    auto file = AppendFile::Open(path, "report file", &error);
    if (file == nullptr) _exit(10);
    if (!file->Append(std::string(60, 'a') + "\n", &error)) _exit(11);
    // The first line took 61 of the 100 bytes, so 39 b's fit and the rest, newline included, does
    // not: the append must report failure.
    if (file->Append(std::string(60, 'b') + "\n", &error)) _exit(12);
    if (error.find("File too large") == std::string::npos) _exit(13);
    limit.rlim_cur = hard;
    setrlimit(RLIMIT_FSIZE, &limit);
    if (!file->Append("c\n", &error)) _exit(14);
    // _exit skips the exit handlers and stdio buffers copied from the parent; codes 10 to 14 tell
    // which step failed.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The newline after the 39 b's comes from the append of "c\n", not from the torn line.
  EXPECT_EQ(ReadFile(), std::string(60, 'a') + "\n" + std::string(39, 'b') + "\nc\n");
}

TEST_F(AppendFileTest, AFifoWithoutAReaderIsRefusedAtOnce) {
  const std::string fifo = Dir("/fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_EQ(AppendFile::Open(fifo, "report file", &error), nullptr);
  EXPECT_NE(error.find("report file '" + fifo + "': no process reads this FIFO"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(AppendFileTest, AFifoWithAReaderTakesTheLines) {
  const std::string fifo = Dir("/fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A non-blocking read end opens without waiting for a writer, and it must exist before Open,
  // which refuses a FIFO that has no reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto file = Open(fifo);
  ASSERT_NE(file, nullptr);
  std::string error;
  EXPECT_TRUE(file->Append("{\"event\":\"start\"}\n", &error)) << error;
  // Zeroed and larger than the 18 bytes expected, so the text read is terminated for the string
  // comparison.
  char buf[64] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 18);
  EXPECT_EQ(std::string(buf), "{\"event\":\"start\"}\n");
  close(reader);
}

TEST_F(AppendFileTest, APathThatCannotBeOpenedIsOneLineNamingIt) {
  std::string error;
  EXPECT_EQ(AppendFile::Open(Dir("/no/such/r.jsonl"), "the caller's name for it", &error), nullptr);
  EXPECT_EQ(error, "the caller's name for it '" + Dir("/no/such/r.jsonl") +
                       "': cannot open it for appending: No such file or directory");
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(AppendFileTest, KnowsItsFileByAnyOfItsNames) {
  auto file = Open(path);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(symlink(path.c_str(), Dir("/link").c_str()), 0);
  EXPECT_TRUE(file->IsFile(path));
  EXPECT_TRUE(file->IsFile(Dir("/link")));
  EXPECT_TRUE(file->IsFile(Dir("/./r.jsonl")));
  // This test makes no FIFO, so the name is missing and must compare as a different file.
  EXPECT_FALSE(file->IsFile(Dir("/fifo"))) << "no such file";
  EXPECT_FALSE(file->IsFile("/dev/null"));
  auto null = Open("/dev/null");
  ASSERT_NE(null, nullptr);
  EXPECT_FALSE(null->IsFile("/dev/null")) << "lines written to a character device are not lost";
}

}  // namespace
}  // namespace qz
