#include "platform/port_gate.h"

#include "platform/signals.h"

namespace qz {

void PortGate::Out(uint16_t port, uint8_t value) {
  CheckPendingSignals();
  if (trace_ != nullptr) trace_->Out(port, value);
  backend_.Out(port, value);
}

uint8_t PortGate::In(uint16_t port) {
  CheckPendingSignals();
  const uint8_t value = backend_.In(port);
  if (trace_ != nullptr) trace_->In(port, value);
  return value;
}

}  // namespace qz
