// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

// Runs shell commands as child processes of a test and collects their exit status within a time
// limit. The constructor spawns the shell and keeps its pid, which waiting polls until the child
// ends. Signalling and destruction first check the flag that waiting sets, since a collected pid
// may pass to another process.
extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it to the program

namespace qz::test {

namespace {

// Each ' closes the quotes, adds an escaped one and reopens them: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// exec gives the command the shell's own pid, so signals reach it, and env lets it begin with
// NAME=value.
ChildProcess::ChildProcess(const std::string& command, const std::string& workdir) {
  const std::string script = "cd " + ShellQuote(workdir) + " && exec env " + command;
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
}

std::optional<int> RunAsOtherUser(const std::string& command) {
  const std::string id = std::to_string(kOtherUser);
  ChildProcess child("setpriv --reuid=" + id + " --regid=" + id + " --clear-groups /bin/sh -c " + ShellQuote(command),
                     "/");
  return child.Wait();
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  return ReapWithin(pid_, timeout, &reaped_);
}

std::optional<int> ReapWithin(pid_t pid, std::chrono::milliseconds timeout, bool* reaped) {
  std::optional<int> result;
  WaitUntil(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        *reaped = true;
        // Death by a signal gives 128 plus its number, as shells report it: SIGKILL, 9, gives 137.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout);
  return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so even a zero timeout gets one try.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qz::test
