// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_backend.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/host/quote.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace qz::sim {

namespace {

OpenedPort OpenSim(const PortOpenRequest& request) {
  OpenedPort opened;
  const std::optional<Options> options = ParseOptions(request.argument, &opened.error);
  if (options) opened.port = std::make_unique<SimulatedProgrammer>(*options, *request.clock);
  return opened;
}

// The options are judged where the port is named, before anything is opened.
std::string CheckSim(std::string_view argument, bool) {
  std::string error;
  if (ParseOptions(argument, &error)) return "";
  constexpr std::string_view kOwnName = "sim: ";
  if (error.rfind(kOwnName, 0) == 0) error.erase(0, kOwnName.size());
  return "QZCHECK_PORT=" + QuoteForMessage("sim:" + std::string(argument)) + ": " + error;
}

}  // namespace

const PortBackend& SimBackend() {
  static constexpr PortBackend kEntry{
      "sim", "sim, sim:OPTIONS", "sim or sim:OPTION,... (the simulated QZ-9100; see qzcheck(1))", CheckSim, OpenSim};
  return kEntry;
}

}  // namespace qz::sim
