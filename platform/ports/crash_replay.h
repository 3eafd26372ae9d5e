// SPDX-License-Identifier: GPL-2.0-or-later
// The box's emergency reset on a crash: port writes prepared in advance and
// replayed from the crash handler with async-signal-safe writes only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ports/port_io.h"

namespace qz {

struct PortWrite {
  uint16_t port;
  uint8_t value;
  bool pause;  // the I/O pause follows the write
};

inline constexpr size_t kMaxCrashWrites = 512;

// The port the replay writes to: the backend itself, whose Out and IoPause
// must then be async-signal-safe for a port already in use (ppdev: one ioctl
// per byte; direct: one outb). `traceLine` (may be null) records each write
// as a trace line. Installs the crash hook: every port gate closed to the
// other threads (ClosePortGatesForCrash), then the replay.
void SetCrashReplayPort(PortIo* port, void (*traceLine)(const char* text, size_t size));

// Replaces the writes (normal context). A crash meanwhile replays the last
// complete list. False, and nothing changed, when the list is too long.
bool SetCrashReplayWrites(const PortWrite* writes, size_t count);

// Whether a crash replays the writes: only while the box may be driven.
void ArmCrashReplay(bool armed);

// Replays the writes now, when armed and a port is set. Async-signal-safe.
void ReplayCrashWrites();

}  // namespace qz
