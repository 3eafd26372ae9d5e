// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/output_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/host/signals.h"
#include "platform/terminal/terminfo.h"

namespace qz {

bool WaitWritable(int fd, int timeoutMs) {
  // The signals stay blocked from the check to the wait, so that none that
  // arrives in between leaves the wait asleep.
  sigset_t block, old;
  sigemptyset(&block);
  AddTerminatingSignals(&block);
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old);
  int ready = 0;
  if (!SignalPending() && !StopRequested()) {
    const timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1'000'000};
    pollfd p{fd, POLLOUT, 0};
    ready = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit, &old);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ready > 0 && !SignalPending() && !StopRequested();
}

int FdOutputStream::Columns() const {
  winsize size{};
  if (!terminal_ || ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

FdOutputStream::FdOutputStream(int fd)
    : fd_(fd),
      terminal_(isatty(fd) == 1),
      canErase_(terminal_ && TerminalCapability(kTerminfoClrEol) != CursorAddressing::No) {
  // A terminal or a pipe blocks a writer whose reader does not read. The
  // descriptor's open file is shared with the shell, so rather than making it
  // non-blocking for everyone, a copy of our own is opened that way.
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    socket_ = true;  // sent with MSG_DONTWAIT
  } else if (terminal_ || S_ISFIFO(st.st_mode)) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int copy = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (copy >= 0) {
      fd_ = copy;
      owned_ = true;
    }
  }
}

FdOutputStream::~FdOutputStream() {
  if (owned_) close(fd_);
}

void FdOutputStream::Write(std::string_view text) {
  pending_.append(text);
  Flush();
}

bool FdOutputStream::Flush() {
  // Once a crash is under way no result line goes out: the crash is the result.
  if (!pending_.empty()) ParkIfCrashElsewhere();
  while (!pending_.empty()) {
    const ssize_t n = socket_ ? send(fd_, pending_.data(), pending_.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                              : write(fd_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (SignalPending()) return false;
      if (StopRequested()) {
        // SIGTTOU: written from the background. The stop comes once the box
        // is at rest; until then the text waits.
        if (StopsHeld()) return false;
        CheckPendingStop();
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (StopsHeld()) return false;  // never wait while the box is driven
      const bool leaving = Terminating();
      if (WaitWritable(fd_, leaving ? kExitWriteWaitMs : -1)) continue;
      if (leaving) {
        Drop(EAGAIN);  // the reader does not read: the text is lost
        return false;
      }
      if (SignalPending()) return false;
      CheckPendingStop();  // a stop request woke the wait: taken now, at rest
      continue;
    }
    Drop(n < 0 ? errno : EIO);
    return false;
  }
  return true;
}

void FdOutputStream::Drop(int error) {
  pending_.clear();
  if (error_ == 0) error_ = error;
}

}  // namespace qz
