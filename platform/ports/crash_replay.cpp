// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/crash_replay.h"

#include <atomic>

#include "platform/host/signals.h"
#include "platform/ports/port_gate.h"
#include "platform/ports/trace_format.h"

namespace qz {

namespace {

// Double-buffered, so that the handler always finds a complete list while a
// new one is being prepared.
PortWrite lists[2][kMaxCrashWrites];
std::atomic<size_t> counts[2];
std::atomic<int> current{0};
std::atomic<bool> armed{false};
std::atomic<PortIo*> replayPort{nullptr};
std::atomic<void (*)(const char*, size_t)> replayTrace{nullptr};

static_assert(std::atomic<PortIo*>::is_always_lock_free);

// The crash hook: no other thread reaches the port from here on, whichever
// thread crashed; then the box's reset.
void OnCrash() {
  ClosePortGatesForCrash();
  ReplayCrashWrites();
}

}  // namespace

void SetCrashReplayPort(PortIo* port, void (*traceLine)(const char*, size_t)) {
  replayTrace.store(traceLine);
  replayPort.store(port);
  SetCrashHook(port != nullptr ? OnCrash : nullptr);
}

bool SetCrashReplayWrites(const PortWrite* writes, size_t count) {
  if (count > kMaxCrashWrites) return false;
  const int next = 1 - current.load();
  for (size_t i = 0; i < count; ++i) lists[next][i] = writes[i];
  counts[next].store(count);
  current.store(next);
  return true;
}

void ArmCrashReplay(bool on) { armed.store(on); }

void ReplayCrashWrites() {
  PortIo* port = replayPort.load();
  if (port == nullptr || !armed.exchange(false)) return;
  void (*trace)(const char*, size_t) = replayTrace.load();
  const int i = current.load();
  const size_t count = counts[i].load();
  // The box first, the trace after: no reader of the trace holds up the reset.
  for (size_t k = 0; k < count; ++k) {
    const PortWrite& w = lists[i][k];
    port->Out(w.port, w.value);
    if (w.pause) port->IoPause();
  }
  if (trace == nullptr) return;
  for (size_t k = 0; k < count; ++k) {
    char line[kTracePortLineSize];
    trace(line, FormatTracePortLine(line, false, lists[i][k].port, lists[i][k].value));
  }
}

}  // namespace qz
