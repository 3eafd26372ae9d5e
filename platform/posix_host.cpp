#include "platform/posix_host.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/signals.h"
#include "platform/terminal.h"

namespace qz {

std::optional<std::string> PosixEnvironment::Get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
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

  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  terminal_.LeaveFullScreen();

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTOU, SIGWINCH, SIGCONT, SIGPIPE}) {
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
      CheckPendingSignals();
    }
  }
  close(report[0]);

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  terminal_.EnterFullScreen();
  return result;
}

std::optional<std::string> PosixSettingFiles::Read(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string content;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  std::fclose(f);
  return content;
}

namespace {

bool WriteWithMode(const std::string& name, const char* mode, const std::string& bytes) {
  FILE* f = std::fopen(name.c_str(), mode);
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

bool PosixSettingFiles::Update(const std::string& name, const std::string& bytes) {
  return WriteWithMode(name, "r+b", bytes);
}

bool PosixSettingFiles::Write(const std::string& name, const std::string& bytes) {
  return WriteWithMode(name, "wb", bytes);
}

void PosixProcess::Exit(int status) {
  if (terminal_ != nullptr) terminal_->PrepareExit();
  RunCleanupHooks();
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace qz
