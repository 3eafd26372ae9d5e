// SPDX-License-Identifier: GPL-2.0-or-later
// The host services on Linux: the process environment, program launch for
// the shell, the setting files in the current directory, and program exit.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/full_screen_terminal.h"
#include "platform/host/host.h"

namespace qz {

class RunPriority;

// Opens /dev/null on each of the standard streams (fds 0, 1 and 2) that is
// closed, so that no file the program opens later takes its number and gets
// what is meant for the stream. Called first thing, before anything is opened.
void OpenMissingStandardStreams();

class PosixEnvironment : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) override;
  void Set(const std::string& name, const std::string& value) override;
  std::string HostName() override;  // gethostname
};

// How a failed launch step is reported, from its errno: a missing file or
// directory is "not found", a lack of memory or processes "no memory".
LaunchResult LaunchResultForErrno(int err);

// Hangs up a program we started, as a terminal hang-up would: SIGHUP and
// SIGCONT to its process group (to the program alone when it shares ours),
// and to the terminal's foreground group when that is another (its job).
// Waits up to half a second for it to end; true, with its status, when it did.
bool HangUpProgram(pid_t pid, int ttyFd, int* status);

// Runs a program on the normal terminal screen (cooked mode, cursor shown)
// and comes back to full screen with a full repaint. While the program runs
// the SIGINT and SIGQUIT that the terminal sends are left to it (Ctrl-C typed
// there reaches the program and not us; without our signal handlers both are
// ignored, as system() does). A terminating signal from another process
// meanwhile, SIGINT and SIGQUIT included, hangs the program up before ours
// ends. The priority, if given, is dropped while the
// program runs.
class PosixLauncher : public Launcher {
 public:
  explicit PosixLauncher(FullScreenTerminal& terminal, RunPriority* priority = nullptr)
      : terminal_(terminal), priority_(priority) {}
  LaunchResult Run(const std::string& path) override;

 private:
  FullScreenTerminal& terminal_;
  RunPriority* priority_;
};

// The setting files, names relative to the current directory. Reads take
// only regular files and never block; in a shared folder (OpenCheckedFile)
// only a file of this user's or root's is read, and a refusal is told. A save creates a new file beside the
// old one at a name of its own ("NAME.Ab3x9Q", made exclusively, so nothing
// planted there is used), syncs it and renames it over the old one: a failed
// save leaves the old file whole, saves at the same time each leave a whole
// file, and a symbolic link is replaced, never written through. A file that
// is read-only for us, or has other hard links, is not replaced; the mode
// kept is the permission bits alone.
class PosixSettingFiles : public SettingFiles {
 public:
  std::optional<std::string> Read(const std::string& name) override;
  std::string Update(const std::string& name, const std::string& bytes) override;
  std::string Write(const std::string& name, const std::string& bytes) override;

 protected:
  // The system calls of a save, to be replaced by a test that makes them fail.
  virtual ssize_t WriteSome(int fd, const void* data, size_t size);
  virtual int Sync(int fd);
  // A line for standard error (a setting file not read, and why).
  virtual void Tell(const std::string& line);

 private:
  std::string Save(const std::string& name, const std::string& bytes, bool update);
};

// Exit: the priority, if given, dropped; the clean-up hooks (terminal
// restored with its transcript, trace flushed, port released) run exactly
// once, then the lines reported for the exit go to standard error, then the
// process ends.
class PosixProcess : public Process {
 public:
  explicit PosixProcess(FullScreenTerminal* terminal = nullptr, RunPriority* priority = nullptr)
      : terminal_(terminal), priority_(priority) {}
  [[noreturn]] void Exit(int status) override;
  void ReportAtExit(const std::string& line) override;
  // As ReportAtExit, for a failure that the status of the way out would
  // hide (a report line not written): an exit with 0 ends with 1 instead.
  void ReportFailureAtExit(const std::string& line) override;

 private:
  FullScreenTerminal* terminal_;
  RunPriority* priority_;
  std::vector<std::string> reports_;
  bool failed_ = false;
};

}  // namespace qz
