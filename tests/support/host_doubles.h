// SPDX-License-Identifier: GPL-2.0-or-later
// Test doubles of the host services: the clock, the speaker, the process,
// the setting files, the environment, the launcher, the time of day and a
// line sink.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/append_file.h"
#include "platform/host/clock.h"
#include "platform/host/host.h"
#include "platform/host/speaker.h"
#include "platform/host/wall_clock.h"

namespace qz::test {

// Virtual time only: every polling pass costs one pass, nothing sleeps.
class FakeClock : public Clock {
 public:
  uint64_t passes = 0;
  uint64_t passesPerTick = kPassesPerTick;
  bool frozen = false;  // the tick never changes (a machine too fast to calibrate)
  uint32_t PollTick() override {
    ++passes;
    return frozen ? 0u : static_cast<uint32_t>(passes / passesPerTick);
  }
  // The delay loop's passes, counted at once: a wait costs no real time.
  void RunPasses(uint64_t n) override { passes += n; }
  // Each wait's wake-up comes this many passes late (a loaded machine).
  uint64_t lateWakeUp = 0;
  void Settle() override { passes += lateWakeUp; }
  uint64_t NowPasses() override { return passes; }
  double Units() const { return static_cast<double>(passes) / kPassesPerUnit; }
};

class RecordingSpeaker : public Speaker {
 public:
  std::vector<uint16_t> tones;
  bool on = false;
  void ToneOn(uint16_t divisor) override {
    tones.push_back(divisor);
    on = true;
  }
  void ToneOff() override { on = false; }
};

struct ExitCalled {
  int status;
};

class FakeProcess : public Process {
 public:
  std::vector<std::string> reports;  // lines reported for the exit
  bool failed = false;               // a failure among them turns an exit with 0 into 1
  void Exit(int status) override { throw ExitCalled{status}; }
  void ReportAtExit(const std::string& line) override { reports.push_back(line); }
  void ReportFailureAtExit(const std::string& line) override {
    reports.push_back(line);
    failed = true;
  }
};

// Files held in memory with the semantics of modes "r", "r+" and "w".
class MemoryFiles : public SettingFiles {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> failures;  // name: why a save of it fails, leaving it as it was
  std::optional<std::string> Read(const std::string& name) override;
  std::string Update(const std::string& name, const std::string& bytes) override;
  std::string Write(const std::string& name, const std::string& bytes) override;
};

class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string> vars;
  std::optional<std::string> Get(const std::string& name) override;
  void Set(const std::string& name, const std::string& value) override { vars[name] = value; }
  std::string hostName = "bench-3";
  std::string HostName() override { return hostName; }
};

class FakeLauncher : public Launcher {
 public:
  std::vector<std::string> runs;
  LaunchResult result = LaunchResult::Ran;
  LaunchResult Run(const std::string& path) override {
    runs.push_back(path);
    return result;
  }
};

// A time of day that moves on by `step` milliseconds at each look.
class FakeWallClock : public WallClock {
 public:
  int64_t now = 1'700'000'000'000;  // 2023-11-14T22:13:20.000Z
  int64_t step = 0;
  int64_t UnixMillis() override {
    const int64_t t = now;
    now += step;
    return t;
  }
};

// Appended lines held in memory; from line `failFrom` on, appends fail.
class MemorySink : public LineSink {
 public:
  std::vector<std::string> lines;
  size_t failFrom = SIZE_MAX;
  int attempts = 0;
  bool Append(std::string_view line, std::string* error) override;
};

// The host doubles together, for the fixtures of the layers above.
struct HostDoubles {
  FakeClock clock;
  RecordingSpeaker speaker;
  FakeProcess process;
  MemoryFiles files;
  FakeEnvironment env;
  FakeLauncher launcher;
  FakeWallClock wallClock;
};

}  // namespace qz::test
