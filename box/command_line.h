// SPDX-License-Identifier: GPL-2.0-or-later
// qzbox's command line: the mount point and the simulated box's options.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/sim_options.h"

namespace qz::box {

struct BoxCommandLine {
  enum class Mode { Serve, Help, Version };
  Mode mode = Mode::Serve;
  std::string mountPoint;
  std::string options;  // as after "sim:" in QZCHECK_PORT
};

// The arguments after the program's name. On error returns nothing and puts
// one line, without line end, in *error.
std::optional<BoxCommandLine> ParseBoxCommandLine(std::span<const std::string> args, std::string* error);

// The box's options, parsed as QZCHECK_PORT=sim:OPTIONS parses them, with the
// same errors; the two that mean nothing behind one port, at= and absent,
// are refused.
std::optional<sim::Options> ParseBoxOptions(std::string_view text, std::string* error);

std::string BoxHelpText();
std::string BoxVersionText();

// The name the served file has in the mount point.
inline constexpr const char* kServedFileName = "parport0";

}  // namespace qz::box
