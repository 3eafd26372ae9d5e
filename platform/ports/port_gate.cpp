// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/port_gate.h"

#include <time.h>

#include <atomic>

#include "platform/host/signals.h"
#include "platform/ports/printer_ports.h"

namespace qz {

namespace {

// Reached by the crash handler, which has no object: whether the gates are
// closed, and the thread in the middle of an access (0: none).
std::atomic<bool> gatesClosed{false};
std::atomic<int> threadInAccess{0};

static_assert(std::atomic<int>::is_always_lock_free);

// The thread's id, asked of the kernel once per thread.
int CallingThread() {
  thread_local const int id = ThreadId();
  return id;
}

// Marks the access begun, or parks the thread when the gates are closed
// (but the crashing thread's own). The flag is looked at again after the
// mark, so that the crash handler either sees the access under way or the
// thread sees the gates closed.
void BeginAccess() {
  if (gatesClosed.load()) ParkIfCrashElsewhere();
  threadInAccess.store(CallingThread());
  if (gatesClosed.load()) {
    threadInAccess.store(0);
    ParkIfCrashElsewhere();
  }
}

void EndAccess() { threadInAccess.store(0); }

}  // namespace

void ClosePortGatesForCrash(int waitMs) {
  gatesClosed.store(true);
  const int self = ThreadId();
  // A thread's access that began before the close ends first (a ppdev ioctl
  // or an outb: microseconds), unless it is this thread's own, cut by the
  // crash, or its thread parked before the write (at its trace line).
  for (int waited = 0; waited < waitMs * 10; ++waited) {
    const int busy = threadInAccess.load();
    if (busy == 0 || busy == self || ThreadParked(busy)) return;
    const timespec tenth{0, 100'000};
    nanosleep(&tenth, nullptr);
  }
}

// A signal is taken at the next access, except while a data-write pulse is
// in progress (control 0x02): the emergency reset must not put its own
// bytes on the data lines before that pulse has ended, or the box could
// latch them into the register being written.
void PortGate::Out(uint16_t port, uint8_t value) {
  if (!inDataPulse_) CheckPendingSignals();
  BeginAccess();
  backend_.Prepare(port);
  if (trace_ != nullptr) trace_->Out(port, value);
  backend_.Out(port, value);
  EndAccess();
  if (IsPrinterControlPort(port)) inDataPulse_ = value == 0x02;
}

uint8_t PortGate::In(uint16_t port) {
  if (!inDataPulse_) CheckPendingSignals();
  BeginAccess();
  backend_.Prepare(port);
  const uint8_t value = backend_.In(port);
  EndAccess();
  if (trace_ != nullptr) trace_->In(port, value);
  return value;
}

}  // namespace qz
