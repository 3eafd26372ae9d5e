// SPDX-License-Identifier: GPL-2.0-or-later
// The one door to the printer-port backend: a safe point for pending
// signals before every access, and the port trace.
#pragma once
#include <cstdint>

#include "platform/ports/port_io.h"
#include "platform/ports/trace.h"

namespace qz {

class PortGate : public PortIo {
 public:
  explicit PortGate(PortIo& backend, Trace* trace = nullptr) : backend_(backend), trace_(trace) {}

  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  void IoPause() override { backend_.IoPause(); }
  void Prepare(uint16_t port) override { backend_.Prepare(port); }
  std::string WhyNoAnswer(uint16_t base) override { return backend_.WhyNoAnswer(base); }
  std::string WhyNoPort(uint16_t base) override { return backend_.WhyNoPort(base); }
  std::string DeviceName(uint16_t base) override { return backend_.DeviceName(base); }
  std::string WhyLost(uint16_t base) override { return backend_.WhyLost(base); }

 private:
  PortIo& backend_;
  Trace* trace_;
  bool inDataPulse_ = false;
};

// Closes every port gate for good, from the crash handler of whichever
// thread crashed: a thread in the middle of an access is given up to
// `waitMs` to finish it, and every thread that comes to a gate afterwards
// parks there (ParkForCrash) without touching the port. Async-signal-safe.
void ClosePortGatesForCrash(int waitMs = 200);

}  // namespace qz
