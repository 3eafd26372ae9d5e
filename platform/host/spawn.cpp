// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/spawn.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qz {

namespace {

// Skips an end already at -1, so a pair that pipe2 never filled can be passed too, and a second
// call closes nothing.
void CloseBoth(int (&fds)[2]) {
  for (int& fd : fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

SpawnedChild SpawnSelf(const std::vector<std::string>& argv, const std::vector<std::string>& env, const sigset_t& mask,
                       const sigset_t& toDefault, std::string* error) {
  // Everything the child needs is made before the fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> vars;
  vars.reserve(env.size() + 1);
  for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    *error = "cannot make a pipe: " + std::string(std::strerror(errno));
    CloseBoth(out);
    CloseBoth(err);
    return {};
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = "cannot start a process: " + std::string(std::strerror(errno));
    CloseBoth(out);
    CloseBoth(err);
    return {};
  }
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before the prctl would send no signal any more; the changed parent pid
    // shows it, and the child exits with 143 (128 + 15).
    if (getppid() != parent) _exit(128 + SIGTERM);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0) {
      _exit(127);
    }
    // An ignored signal stays ignored across execve, so its default must be set here, ahead of the
    // mask that may let it through.
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&toDefault, sig) == 1) signal(sig, SIG_DFL);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve("/proc/self/exe", args.data(), vars.data());
    _exit(127);
  }
  // While the parent held a write end itself, its reads would never see end of file.
  close(out[1]);
  close(err[1]);
  // Only the read ends change: the child's writes still block on a full pipe.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  return {pid, out[0], err[0]};
}

}  // namespace qz
