// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/port_gate.h"

#include "platform/printer_ports.h"
#include "platform/signals.h"

namespace qz {

// A signal is taken at the next access, except while a data-write pulse is
// in progress (control 0x02): the emergency reset must not put its own
// bytes on the data lines before that pulse has ended, or the box could
// latch them into the register being written.
void PortGate::Out(uint16_t port, uint8_t value) {
  if (!inDataPulse_) CheckPendingSignals();
  backend_.Prepare(port);
  if (trace_ != nullptr) trace_->Out(port, value);
  backend_.Out(port, value);
  if (IsPrinterControlPort(port)) inDataPulse_ = value == 0x02;
}

uint8_t PortGate::In(uint16_t port) {
  if (!inDataPulse_) CheckPendingSignals();
  backend_.Prepare(port);
  const uint8_t value = backend_.In(port);
  if (trace_ != nullptr) trace_->In(port, value);
  return value;
}

}  // namespace qz
