// SPDX-License-Identifier: GPL-2.0-or-later
// Test doubles of the port services: a recorded trace, a scripted port, and
// the program's port gate over a port of the test's.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/port_gate.h"
#include "platform/ports/port_io.h"
#include "platform/ports/trace.h"

namespace qz::test {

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

// The trace, the scripted port and the port gate over it. `port` starts as
// the port behind the gate; a test may put another there (the simulated
// programmer, say).
class PortDoubles {
 public:
  PortDoubles();
  ~PortDoubles() = default;
  PortDoubles(const PortDoubles&) = delete;
  PortDoubles& operator=(const PortDoubles&) = delete;

  RecordingTrace trace;
  ScriptedPort port;

  // Routes the gated port to `inner` through the program's port gate, which
  // records every access in the trace.
  void UsePort(PortIo& inner);
  // The port gate: what the program's link drives.
  PortIo& GatedPort() { return *traced_; }

 private:
  std::optional<PortGate> traced_;
};

}  // namespace qz::test
