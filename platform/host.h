// Services of the host system that the application shell uses: the
// environment, program launch, the port setting files and program exit.
#pragma once
#include <optional>
#include <string>

namespace qz {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // Puts "NAME=value" into the program's own environment.
  virtual void Set(const std::string& name, const std::string& value) = 0;
};

enum class LaunchResult { Ran, NotFound, NoMemory, OtherFailure };

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Runs the program at `path` (argument 0 = path, no other arguments) on the
  // normal terminal screen and waits until it ends.
  virtual LaunchResult Run(const std::string& path) = 0;
};

// Small text files in the current directory, by whole content.
class SettingFiles {
 public:
  virtual ~SettingFiles() = default;
  // The content of the file, or nothing when it cannot be opened for reading.
  virtual std::optional<std::string> Read(const std::string& name) = 0;
  // Mode "r+": overwrite the start of an existing file without truncating it.
  // False when the file does not exist or cannot be opened.
  virtual bool Update(const std::string& name, const std::string& bytes) = 0;
  // Mode "w": create or empty the file, then write the bytes.
  virtual bool Write(const std::string& name, const std::string& bytes) = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  // Ends the program with the status, after the platform's own clean-up
  // (terminal restored, trace flushed, ports released). Does not return.
  virtual void Exit(int status) = 0;
};

}  // namespace qz
