// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/output_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/host/signals.h"

namespace qz {
namespace {

// A pipe whose reader reads nothing until told.
class StalledPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    // Full to the last byte: the next write finds no room.
    const int flags = fcntl(fds_[1], F_GETFL);
    fcntl(fds_[1], F_SETFL, flags | O_NONBLOCK);
    const std::string fill(4096, 'f');
    for (;;) {
      const ssize_t n = write(fds_[1], fill.data(), fill.size());
      if (n > 0) {
        filled_ += static_cast<size_t>(n);
      } else if (write(fds_[1], "f", 1) == 1) {
        ++filled_;
      } else {
        break;
      }
    }
    fcntl(fds_[1], F_SETFL, flags);  // the writer's own file blocks, as a shell leaves it
  }
  void TearDown() override {
    HoldStops(false);
    close(fds_[0]);
    close(fds_[1]);
  }
  // Everything the reader gets, the filling left out.
  std::string ReadAll() {
    std::string got;
    fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    const size_t skip = std::min(filled_, got.size());
    filled_ -= skip;
    return got.substr(skip);
  }
  int fds_[2] = {-1, -1};
  size_t filled_ = 0;
};

// While the box is driven a write never waits for a reader that does not
// read; the text waits in the stream and goes, in order, with the next write
// once the box is at rest.
TEST_F(StalledPipe, AWriteWhileTheBoxIsDrivenNeverWaitsAndNothingIsLost) {
  FdOutputStream out(fds_[1]);
  HoldStops(true);
  out.Write("Step 1: TTL I/O test ......  OK\n");
  out.Write("pass 1/1  step 2/10\r");
  EXPECT_EQ(out.Pending(), 52u) << "returned without waiting, the text kept";
  EXPECT_EQ(out.WriteError(), 0);
  std::string got = ReadAll();
  HoldStops(false);
  out.Write("PASS: 10 steps OK\n");
  EXPECT_EQ(out.Pending(), 0u);
  got += ReadAll();
  EXPECT_EQ(got, "Step 1: TTL I/O test ......  OK\npass 1/1  step 2/10\rPASS: 10 steps OK\n");
  EXPECT_EQ(fcntl(fds_[1], F_GETFL) & O_NONBLOCK, 0) << "the shared file is left as it was";
}

TEST_F(StalledPipe, AReaderThatWentAwayDropsTheTextAndKeepsTheError) {
  FdOutputStream out(fds_[1]);
  close(fds_[0]);
  fds_[0] = open("/dev/null", O_RDONLY);
  signal(SIGPIPE, SIG_IGN);
  HoldStops(true);
  out.Write("lost\n");
  EXPECT_EQ(out.Pending(), 0u);
  EXPECT_EQ(out.WriteError(), EPIPE);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace qz
