// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/tmux.h"

namespace qz {
namespace {

// What cannot be a report is refused at once, before it is read: nothing
// blocks and nothing large is read into memory.
TEST(ReadWholeFile, RefusesWhatIsNoReportWithoutReadingIt) {
  test::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.path() + "/big";
  ASSERT_EQ(truncate((dir.Write("big", ""), big).c_str(), (off_t{2} << 30) + 1), 0);  // sparse
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {fifo, "no process writes this FIFO; start its writer first"},
      {"/dev/zero", "not a regular file or a pipe"},
      {dir.path(), "not a regular file or a pipe"},
      {big, "larger than 2 GiB"},
      {dir.path() + "/missing", "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = "old", error;
    EXPECT_FALSE(ReadWholeFile(c.path, &text, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(ReadWholeFile, ReadsAFileAndAFifoThatIsWritten) {
  test::TempDir dir;
  dir.Write("r.jsonl", "one\ntwo\n");
  std::string text, error;
  ASSERT_TRUE(ReadWholeFile(dir.path() + "/r.jsonl", &text, &error)) << error;
  EXPECT_EQ(text, "one\ntwo\n");
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer is there before the read and writes only later.
  const int writer = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  std::thread late([&] {
    usleep(50000);
    ASSERT_EQ(write(writer, "three\n", 6), 6);
    close(writer);
  });
  const bool read = ReadWholeFile(fifo, &text, &error);
  late.join();
  EXPECT_TRUE(read) << error;
  EXPECT_EQ(text, "three\n");
}

}  // namespace
}  // namespace qz
