/*
 * Hands text to a descriptor piece by piece until all is taken or a write fails.
 */
#include "platform/output_stream.h"

#include <errno.h>
#include <unistd.h>

namespace qz {

FdOutputStream::FdOutputStream(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

void FdOutputStream::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd_, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write of 0 bytes sets no errno, so it counts as EIO.
      if (error_ == 0) error_ = n < 0 ? errno : EIO;
      return;
    }
  }
}

}  // namespace qz
