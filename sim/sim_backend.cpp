// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_backend.h"

#include <memory>
#include <optional>
#include <string>

#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace qz::sim {

namespace {

OpenedPort OpenSim(const PortOpenRequest& request) {
  OpenedPort opened;
  // On a bad option string the parser fills opened.error and the port stays null.
  const std::optional<Options> options = ParseOptions(request.argument, &opened.error);
  // The simulator keeps a reference to the clock, so the clock must outlive the port.
  if (options) opened.port = std::make_unique<SimulatedProgrammer>(*options, *request.clock);
  return opened;
}

}  // namespace

const PortBackend& SimBackend() {
  // Static storage keeps the returned reference valid.
  static constexpr PortBackend kEntry{
      "sim", "sim, sim:OPTIONS", "sim or sim:OPTION,... (the simulated QZ-9100; see qzcheck(1))", nullptr, OpenSim};
  return kEntry;
}

}  // namespace qz::sim
