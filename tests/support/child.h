// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the real qzcheck binary in the background without a terminal, as a
// script would: a shell command with its redirections, signals sent to the
// program itself, its exit status.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace qz::test {

class ChildProcess {
 public:
  // `/bin/sh -c "cd workdir && exec env command"`: the command may start
  // with variable settings, and the process is the program itself.
  ChildProcess(const std::string& command, const std::string& workdir);
  // A child still running is killed (SIGKILL) and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int sig);
  pid_t pid() const { return pid_; }
  // The exit status, 128 + the signal for a child killed by one; nothing
  // when it has not ended within the time-out.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// The user and group id that the folder cases give another user of the machine.
inline constexpr unsigned kOtherUser = 4321;
// `command` run by /bin/sh as that user, with no other group (setpriv, which
// needs root); its exit status, or nothing when it did not end.
std::optional<int> RunAsOtherUser(const std::string& command);

// Polls the condition every 20 ms; false when it has not held within the time-out.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Reaps the child `pid` when it ends within `timeout`: its exit status (128 +
// the signal for one killed by it), with *reaped set; nothing on time-out.
std::optional<int> ReapWithin(pid_t pid, std::chrono::milliseconds timeout, bool* reaped);

}  // namespace qz::test
