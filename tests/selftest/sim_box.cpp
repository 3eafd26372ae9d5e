// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/selftest/sim_box.h"

#include <stdexcept>

#include "link/delays.h"
#include "link/port_link.h"
#include "link/registers.h"

namespace qz::test {

namespace {

// Builds simulated programmers from option strings and hangs them on one lasting port socket. A
// bad string throws here, before a box exists. The constructor connects the socket to its box
// before the link first uses the port.
sim::Options Parse(const std::string& options) {
  std::string error;
  std::optional<sim::Options> o = sim::ParseOptions(options, &error);
  if (!o) throw std::invalid_argument("sim options \"" + options + "\": " + error);
  return *o;
}

}  // namespace

SimBox::SimBox(LinkFixture& fx, const std::string& options) : clock_(fx.clock) {
  boxes_.push_back(std::make_unique<sim::SimulatedProgrammer>(Parse(options), fx.clock));
  socket_.box = boxes_.back().get();
  fx.link.PortBase = 0x278;
  fx.UsePort(socket_);
  fx.link.ActivatePort();
  if (fx.link.CalibrateDelays() != 0) throw std::logic_error("calibration on the fake clock failed");
  fx.link.ResetProgrammer();
}

// Repeats no activation, calibration or reset, so the new box enters a run midway.
void SimBox::Swap(const std::string& options) {
  boxes_.push_back(std::make_unique<sim::SimulatedProgrammer>(Parse(options), clock_));
  socket_.box = boxes_.back().get();
}

}  // namespace qz::test
