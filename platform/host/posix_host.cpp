// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/posix_host.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/output_file.h"
#include "platform/host/quote.h"
#include "platform/host/run_priority.h"
#include "platform/host/signals.h"

namespace qz {

void OpenMissingStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as the ones below it are open.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

std::optional<std::string> PosixEnvironment::Get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixEnvironment::HostName() {
  // A name of the full length may come without its terminating NUL.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

void PosixEnvironment::Set(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

LaunchResult LaunchResultForErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return LaunchResult::NotFound;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return LaunchResult::NoMemory;
    default:
      return LaunchResult::OtherFailure;
  }
}

namespace {

// How long a hung-up interpreter is given to end.
constexpr int kHangUpWaitMs = 500;

void HangUpGroupOf(pid_t target) {
  kill(target, SIGHUP);
  kill(target, SIGCONT);  // a stopped job takes its SIGHUP only once continued
}

}  // namespace

bool HangUpProgram(pid_t pid, int ttyFd, int* status) {
  // An interactive shell puts itself, and each of its jobs, into a process
  // group of its own; a plain program stays in ours, which is not to get it.
  const pid_t own = getpgrp();
  const pid_t group = getpgid(pid);
  HangUpGroupOf(group > 0 && group != own ? -group : pid);
  const pid_t foreground = ttyFd >= 0 ? tcgetpgrp(ttyFd) : -1;
  if (foreground > 0 && foreground != own && foreground != group) HangUpGroupOf(-foreground);
  for (int waited = 0; waited < kHangUpWaitMs; waited += 10) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    const timespec tenMs{0, 10'000'000};
    nanosleep(&tenMs, nullptr);
  }
  return false;
}

LaunchResult PosixLauncher::Run(const std::string& path) {
  // Decide what can be known beforehand without touching the screen.
  struct stat st {};
  if (path.empty()) return LaunchResult::NotFound;
  if (stat(path.c_str(), &st) != 0) return LaunchResultForErrno(errno);
  if (S_ISDIR(st.st_mode) || access(path.c_str(), X_OK) != 0) return LaunchResult::OtherFailure;

  // The child reports a failed exec through this pipe; a successful exec
  // closes it unwritten.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return LaunchResultForErrno(errno);
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};

  // Ctrl-C and Ctrl-\ typed there are the program's, not ours; a SIGINT or
  // SIGQUIT from another process still ends us. Without our handlers both
  // are ignored meanwhile, as system() does.
  IgnoredAtStart(SIGINT);  // the dispositions at start, looked at before any is changed
  const bool filtered = LeaveTerminalInterruptsToProgram(true);
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  if (!filtered) {
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
  }
  terminal_.LeaveFullScreen();
  if (priority_ != nullptr) priority_->Drop();

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    // The dispositions found at start: one ignored then (nohup's SIGHUP)
    // stays ignored for the program too.
    struct sigaction dfl {};
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGCONT, SIGPIPE}) {
      dfl.sa_handler = IgnoredAtStart(sig) ? SIG_IGN : SIG_DFL;
      sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(path.c_str(), argv);
    const int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  const int forkErr = errno;
  close(report[1]);

  LaunchResult result = LaunchResult::Ran;
  if (pid < 0) {
    result = LaunchResultForErrno(forkErr);
  } else {
    int err = 0;
    ssize_t n;
    do {
      n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) result = LaunchResultForErrno(err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) break;
      // The program ends now: the interpreter is not to stay behind, in
      // charge of the terminal, as an orphan.
      if (SignalPending()) HangUpProgram(pid, terminal_.Fd(), &status);
      CheckPendingSignals();
    }
  }
  close(report[0]);

  if (filtered) {
    LeaveTerminalInterruptsToProgram(false);
  } else {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
  }
  if (priority_ != nullptr) priority_->Raise();
  terminal_.EnterFullScreen();
  return result;
}

namespace {

// Opened without blocking (a FIFO without a writer, say) and without
// becoming our controlling terminal, under the checks of a shared folder
// (*refusal says why not); only a regular file is kept open.
int OpenRegularForReading(const std::string& name, struct stat* st, std::string* refusal) {
  // A look first, so that a device is not even opened.
  if (stat(name.c_str(), st) != 0) return -1;
  if (!S_ISREG(st->st_mode)) return -2;
  const int fd = OpenCheckedFile(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, refusal);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -2;
  }
  return fd;
}

// Up to `limit` bytes; false on a read error.
bool ReadUpTo(int fd, size_t limit, std::string& out) {
  char buf[4096];
  while (out.size() < limit) {
    const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

std::optional<std::string> PosixSettingFiles::Read(const std::string& name) {
  struct stat st {};
  std::string refusal;
  const int fd = OpenRegularForReading(name, &st, &refusal);
  // Another user's file in a shared folder would choose for us: skipped, and said.
  if (!refusal.empty()) Tell("qzcheck: setting file " + QuoteForMessage(name) + " " + refusal);
  if (fd == -1) return std::nullopt;
  std::string content;
  if (fd == -2) return content;  // no regular file: a file without a number
  if (!ReadUpTo(fd, kSettingReadLimit, content)) content.clear();
  close(fd);
  return content;
}

std::string PosixSettingFiles::Update(const std::string& name, const std::string& bytes) {
  return Save(name, bytes, true);
}

std::string PosixSettingFiles::Write(const std::string& name, const std::string& bytes) {
  return Save(name, bytes, false);
}

ssize_t PosixSettingFiles::WriteSome(int fd, const void* data, size_t size) { return write(fd, data, size); }

int PosixSettingFiles::Sync(int fd) { return fsync(fd); }

void PosixSettingFiles::Tell(const std::string& line) {
  const std::string text = line + "\n";
  const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

std::string PosixSettingFiles::Save(const std::string& name, const std::string& bytes, bool update) {
  struct stat st {};
  const bool exists = lstat(name.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Reason(errno);
  if (!exists && update) return "";  // "r+" creates nothing
  // A link is never followed: the update would read what it points to, and
  // a saved file replaces the link itself.
  if (exists && update && S_ISLNK(st.st_mode)) return "a symbolic link, not followed";
  if (exists && update && !S_ISREG(st.st_mode)) return "not a regular file";
  // Replacing a file we may not write would undo its protection.
  if (exists && !S_ISLNK(st.st_mode) && access(name.c_str(), W_OK) != 0) return Reason(errno);
  int old = -1;  // the file whose bytes follow the new ones, as with an update in place
  if (update) {
    old = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) return errno == ELOOP ? "a symbolic link, not followed" : Reason(errno);
    if (fstat(old, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(old);
      return "not a regular file";
    }
  }
  // A file with another name elsewhere (a hard link) shares its bytes and
  // mode with that one, which a save must neither copy nor hide. (No name
  // at all: another save has just replaced it.)
  if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    if (old >= 0) close(old);
    return "has " + std::to_string(st.st_nlink - 1) + " other hard link(s); not replaced";
  }
  const bool keepMode = exists && S_ISREG(st.st_mode);
  const off_t oldSize = old >= 0 ? st.st_size : 0;  // read no further than the file was long

  std::string temp;
  const int fd = CreateTemporaryBeside(name, &temp);
  if (fd < 0) {
    const int err = errno;
    if (old >= 0) close(old);
    return Reason(err);
  }
  int err = 0;
  // The permission bits only: a set-user-ID or set-group-ID bit is never carried over.
  if (keepMode && fchmod(fd, st.st_mode & 0777) != 0) err = errno;
  auto put = [&](const char* data, size_t size) {
    for (size_t done = 0; err == 0 && done < size;) {
      const ssize_t n = WriteSome(fd, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : EIO;
      } else {
        done += static_cast<size_t>(n);
      }
    }
  };
  put(bytes.data(), bytes.size());
  if (old >= 0) {
    char buf[65536];
    for (off_t at = static_cast<off_t>(bytes.size()); err == 0 && at < oldSize;) {
      const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(sizeof buf), oldSize - at));
      const ssize_t n = pread(old, buf, want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      put(buf, static_cast<size_t>(n));
      at += n;
    }
    close(old);
  }
  if (err == 0 && Sync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    return Reason(err);
  }
  // The rename is made durable with its directory; the file is saved either way.
  const size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return "";
}

void PosixProcess::Exit(int status) {
  if (priority_ != nullptr) priority_->Drop();
  if (terminal_ != nullptr) terminal_->PrepareExit();
  RunCleanupHooks();
  std::fflush(nullptr);
  for (const std::string& line : reports_) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  _exit(status == 0 && failed_ ? 1 : status);
}

void PosixProcess::ReportAtExit(const std::string& line) { reports_.push_back(line); }

void PosixProcess::ReportFailureAtExit(const std::string& line) {
  reports_.push_back(line);
  failed_ = true;
}

}  // namespace qz
