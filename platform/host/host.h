// SPDX-License-Identifier: GPL-2.0-or-later
// Services of the host system that the application shell uses: the
// environment, program launch, the port setting files and program exit.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace qz {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // Puts "NAME=value" into the program's own environment.
  virtual void Set(const std::string& name, const std::string& value) = 0;
  // The machine's name, as a report names where a run ran; empty when unknown.
  virtual std::string HostName() { return {}; }
};

enum class LaunchResult { Ran, NotFound, NoMemory, OtherFailure };

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Runs the program at `path` (argument 0 = path, no other arguments) on the
  // normal terminal screen and waits until it ends.
  virtual LaunchResult Run(const std::string& path) = 0;
};

// Small text files in the current directory.
class SettingFiles {
 public:
  virtual ~SettingFiles() = default;
  // The first bytes of the file, at most kSettingReadLimit, read without
  // blocking; empty for anything but a regular file (a FIFO, a device, a
  // directory), nothing when it cannot be opened.
  virtual std::optional<std::string> Read(const std::string& name) = 0;
  // Mode "r+": the file's bytes with its start overwritten. Nothing is
  // written when the file does not exist. Empty when all went well, else why
  // the file was not saved (a symbolic link is not followed, a file with
  // other hard links is not replaced); it is then left as it was.
  virtual std::string Update(const std::string& name, const std::string& bytes) = 0;
  // Mode "w": the file holds the bytes alone, created when missing (a link
  // there is replaced, never followed). Empty when saved, else why not; the
  // old file is then left as it was.
  virtual std::string Write(const std::string& name, const std::string& bytes) = 0;
};

inline constexpr size_t kSettingReadLimit = 4096;

class Process {
 public:
  virtual ~Process() = default;
  // Ends the program with the status, after the platform's own clean-up
  // (terminal restored, trace flushed, ports released). Does not return.
  virtual void Exit(int status) = 0;
  // A line for standard error, written by Exit once the screen is restored.
  virtual void ReportAtExit(const std::string& line) = 0;
  // As ReportAtExit, for a failure that the status of the way out would
  // hide (a report line not written): an exit with 0 ends with 1 instead.
  virtual void ReportFailureAtExit(const std::string& line) = 0;
};

}  // namespace qz
