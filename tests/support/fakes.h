// SPDX-License-Identifier: GPL-2.0-or-later
// Test doubles of the platform services and a fixture that wires them in.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/output_stream.h"
#include "platform/port_gate.h"
#include "platform/port_io.h"
#include "platform/speaker.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "platform/wall_clock.h"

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

// Collects the trace lines in their file format.
class RecordingTrace : public Trace {
 public:
  std::vector<std::string> lines;
  void Out(uint16_t port, uint8_t value) override;
  void In(uint16_t port, uint8_t value) override;
  void Delay(int units) override;
  void DelayLong() override;
  void DelayShort() override;
  void Tone(uint16_t divisor) override;
  // Lines from `from` on that start with the prefix.
  std::vector<std::string> Matching(const std::string& prefix, size_t from = 0) const;
};

// A bare printer port: remembers what was written, reads the status bytes
// queued in `statusReads` (0xFF, an empty bus, when none is queued).
class ScriptedPort : public PortIo {
 public:
  std::map<uint16_t, uint8_t> lastOut;
  std::deque<uint8_t> statusReads;
  int pauses = 0;
  void Out(uint16_t port, uint8_t value) override { lastOut[port] = value; }
  uint8_t In(uint16_t) override {
    if (statusReads.empty()) return 0xFF;
    const uint8_t v = statusReads.front();
    statusReads.pop_front();
    return v;
  }
  void IoPause() override { ++pauses; }
  // Queues the two status bytes that make the next register read give `value`.
  void QueueRegisterRead(uint8_t value) {
    statusReads.push_back(static_cast<uint8_t>((value & 0x0F) << 4));
    statusReads.push_back(static_cast<uint8_t>(value & 0xF0));
  }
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

// Thrown when a test script runs out of keys, so that loops that never
// return (the menu bar) end the test.
struct ScriptExhausted {};

// Keys typed by the test; a key may be held back until a virtual time.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(Clock* clock = nullptr) : clock_(clock) {}
  void Push(KeyStroke k, uint64_t atPasses = 0) { keys_.push_back({k, atPasses}); }
  void PushChar(char c, uint64_t atPasses = 0) { Push({static_cast<uint8_t>(c), 0}, atPasses); }
  void PushScan(uint8_t scan, uint64_t atPasses = 0) { Push({0, scan}, atPasses); }
  void PushText(const std::string& text) {
    for (char c : text) PushChar(c);
  }
  // The keystrokes a terminal's bytes decode to, as the terminal keyboard gives them.
  void PushTyped(const std::string& bytes);
  bool KeyAvailable() override;
  KeyStroke WaitKey() override;
  size_t Pending() const { return keys_.size(); }
  int waits = 0;                     // WaitKey calls
  std::function<void()> beforeWait;  // when set, called as each WaitKey begins

 private:
  struct Timed {
    KeyStroke key;
    uint64_t at;
  };
  Clock* clock_;
  std::deque<Timed> keys_;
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

// Standard output or error in memory; `terminal` says whether it counts as one.
class RecordingStream : public OutputStream {
 public:
  std::string text;
  std::vector<std::string> writes;  // each Write's text
  bool terminal = false;
  bool dumb = false;  // a terminal that cannot erase a line (TERM=dumb)
  int columns = 0;    // the terminal's width; 0: unknown
  int failWith = 0;   // an errno: every write fails with it (and is dropped)
  int error = 0;      // the first write's failure
  void Write(std::string_view t) override {
    if (failWith != 0) {
      if (error == 0) error = failWith;
      return;
    }
    text.append(t);
    writes.emplace_back(t);
  }
  bool IsTerminal() const override { return terminal; }
  int WriteError() const override { return error; }
  bool CanEraseLine() const override { return terminal && !dumb; }
  int Columns() const override { return terminal ? columns : 0; }
  // The text split at line ends (a last line without one included).
  std::vector<std::string> Lines() const;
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

// The doubles of the platform services, and the program's port gate over a
// port of the test's. `port` starts as the port behind the gate; a test may
// put another there (the simulated programmer, say). The fixtures of the
// layers above (link_fixture.h, program_fixture.h) build their objects on it.
class PlatformFixture {
 public:
  PlatformFixture();
  ~PlatformFixture() = default;
  PlatformFixture(const PlatformFixture&) = delete;
  PlatformFixture& operator=(const PlatformFixture&) = delete;

  FakeClock clock;
  RecordingTrace trace;
  ScriptedPort port;
  RecordingSpeaker speaker;
  VideoMemory video;
  ScriptedKeyboard keys{&clock};
  FakeProcess process;
  MemoryFiles files;
  FakeEnvironment env;
  FakeLauncher launcher;
  RecordingStream out;
  RecordingStream err;
  FakeWallClock wallClock;

  // Routes the gated port to `inner` through the program's port gate, which
  // records every access in the trace.
  void UsePort(PortIo& inner);
  // The port gate: what the program's link drives.
  PortIo& GatedPort() { return *traced_; }

 private:
  std::optional<PortGate> traced_;
};

}  // namespace qz::test
