// SPDX-License-Identifier: GPL-2.0-or-later
// Wires the simulated programmer into a LinkFixture, the way start-up
// meets it: port active, delays calibrated on the fake clock (1000 passes to
// a delay unit) and a first reset.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/support/link_fixture.h"

namespace qz::test {

class SimBox {
 public:
  SimBox(LinkFixture& fx, const std::string& options);
  SimBox(const SimBox&) = delete;
  SimBox& operator=(const SimBox&) = delete;
  // Replaces the box with a new one built from other options (the port, the
  // trace and the time stay).
  void Swap(const std::string& options);
  // The port the box hangs on (stays the same across swaps).
  PortIo& Port() { return socket_; }
  sim::SimulatedProgrammer& get() { return *boxes_.back(); }
  sim::SimulatedProgrammer& operator*() { return *boxes_.back(); }
  sim::SimulatedProgrammer* operator->() { return boxes_.back().get(); }

 private:
  // Forwards to the box in use, so that a swap needs no new port wiring.
  class Socket : public PortIo {
   public:
    PortIo* box = nullptr;
    void Out(uint16_t port, uint8_t value) override { box->Out(port, value); }
    uint8_t In(uint16_t port) override { return box->In(port); }
    void IoPause() override { box->IoPause(); }
  };
  Socket socket_;
  Clock& clock_;
  // The boxes swapped out stay alive: a call chain may still be inside one.
  std::vector<std::unique_ptr<sim::SimulatedProgrammer>> boxes_;
};

}  // namespace qz::test
