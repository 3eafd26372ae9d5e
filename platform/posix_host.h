// The host services on Linux: the process environment, program launch for
// the shell, the setting files in the current directory, and program exit.
#pragma once
#include <optional>
#include <string>

#include "platform/host.h"

namespace qz {

class Terminal;

class PosixEnvironment : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) override;
  void Set(const std::string& name, const std::string& value) override;
};

// How a failed launch step is reported, from its errno: a missing file or
// directory is "not found", a lack of memory or processes "no memory".
LaunchResult LaunchResultForErrno(int err);

// Runs a program on the normal terminal screen (cooked mode, cursor shown)
// and comes back to full screen with a full repaint. While the program runs
// we ignore SIGINT and SIGQUIT, as system() does, so that Ctrl-C typed there
// reaches the program and not us.
class PosixLauncher : public Launcher {
 public:
  explicit PosixLauncher(Terminal& terminal) : terminal_(terminal) {}
  LaunchResult Run(const std::string& path) override;

 private:
  Terminal& terminal_;
};

// Files opened in binary with modes "r", "r+" and "w", names relative to
// the current directory.
class PosixSettingFiles : public SettingFiles {
 public:
  std::optional<std::string> Read(const std::string& name) override;
  bool Update(const std::string& name, const std::string& bytes) override;
  bool Write(const std::string& name, const std::string& bytes) override;
};

// Exit: the clean-up hooks (terminal restored with its transcript, trace
// flushed, port released) run exactly once, then the process ends.
class PosixProcess : public Process {
 public:
  explicit PosixProcess(Terminal* terminal = nullptr) : terminal_(terminal) {}
  [[noreturn]] void Exit(int status) override;

 private:
  Terminal* terminal_;
};

}  // namespace qz
