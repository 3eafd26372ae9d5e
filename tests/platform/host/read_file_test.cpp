// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/tmux.h"

namespace qz {
namespace {

// The whole of a report, read piece by piece; false with the error on a failure.
bool ReadAll(const std::string& path, std::string* text, std::string* error) {
  const std::unique_ptr<ByteSource> source = OpenForReading(path, error);
  if (source == nullptr) return false;
  text->clear();
  std::string piece;
  while (source->Read(&piece, 4, error)) {
    if (piece.empty()) return true;
    text->append(piece);
  }
  return false;
}

// What cannot be a report is refused at once, before it is read: nothing
// blocks and nothing endless is read.
TEST(ReadReport, RefusesWhatIsNoReportWithoutReadingIt) {
  test::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {fifo, "no process writes this FIFO; start its writer first"},
      {"/dev/zero", "not a regular file or a pipe"},
      {dir.path(), "not a regular file or a pipe"},
      {dir.path() + "/missing", "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = "old", error;
    EXPECT_FALSE(ReadAll(c.path, &text, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A report larger than memory would hold is read as any other: piece by piece.
TEST(ReadReport, OpensAFileOfAnySize) {
  test::TempDir dir;
  const std::string big = dir.path() + "/big";
  ASSERT_EQ(truncate((dir.Write("big", ""), big).c_str(), (off_t{16} << 30) + 1), 0);  // sparse
  std::string error, piece;
  const std::unique_ptr<ByteSource> source = OpenForReading(big, &error);
  ASSERT_NE(source, nullptr) << error;
  ASSERT_TRUE(source->Read(&piece, 1 << 16, &error)) << error;
  EXPECT_EQ(piece, std::string(1 << 16, '\0'));
}

TEST(ReadReport, ReadsAFileAndAFifoThatIsWritten) {
  test::TempDir dir;
  dir.Write("r.jsonl", "one\ntwo\n");
  std::string text, error;
  ASSERT_TRUE(ReadAll(dir.path() + "/r.jsonl", &text, &error)) << error;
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
  const bool read = ReadAll(fifo, &text, &error);
  late.join();
  EXPECT_TRUE(read) << error;
  EXPECT_EQ(text, "three\n");
}

TEST(ReadReport, APageIsMadeAnewAndWritten) {
  test::TempDir dir;
  dir.Write("page.html", "an old and longer page");
  std::string error;
  const std::unique_ptr<ByteSink> sink = CreateOutputFile(dir.path() + "/page.html", &error);
  ASSERT_NE(sink, nullptr) << error;
  EXPECT_TRUE(sink->Write("<!DOCTYPE html>", &error)) << error;
  EXPECT_TRUE(sink->Close(&error)) << error;
  EXPECT_EQ(dir.Read("page.html"), "<!DOCTYPE html>");
  EXPECT_EQ(CreateOutputFile(dir.path() + "/no/such/page.html", &error), nullptr);
  EXPECT_NE(error.find("cannot create '"), std::string::npos) << error;
}

}  // namespace
}  // namespace qz
