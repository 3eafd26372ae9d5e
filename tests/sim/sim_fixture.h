// SPDX-License-Identifier: GPL-2.0-or-later
// A simulated programmer wired into the test platform behind the real link.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "link/port_link.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/support/link_fixture.h"

namespace qz::sim::test {

class SimTest : public ::testing::Test {
 protected:
  qz::test::LinkFixture fx;
  std::optional<SimulatedProgrammer> box;

  // A box built from option text, reached at `portBase` (its own address by default).
  SimulatedProgrammer& Use(std::string_view options, uint16_t portBase = 0) {
    std::string error;
    const std::optional<Options> o = ParseOptions(options, &error);
    EXPECT_TRUE(o.has_value()) << error;
    box.emplace(o.value_or(Options{}), fx.clock);
    fx.UsePort(*box);
    fx.link.PortBase = portBase != 0 ? portBase : o.value_or(Options{}).at;
    fx.link.ActivatePort();
    return *box;
  }

  // Lets virtual time pass, as a wait in delay units would.
  void Elapse(double units) { fx.clock.passes += static_cast<uint64_t>(units * kPassesPerUnit); }

  bool PinHigh(int pin) { return (box->PinLevels() >> (pin - 1)) & 1; }
};

}  // namespace qz::sim::test
