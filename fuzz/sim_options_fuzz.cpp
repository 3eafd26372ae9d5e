// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator's option parser on any text: it either gives options in
// range, which a simulated box can be built with, or a message saying what is
// wrong; the same text always gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/clock.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class StillClock : public qz::Clock {
 public:
  uint32_t PollTick() override { return 0; }
  void Settle() override {}
  uint64_t NowPasses() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto options = qz::sim::ParseOptions(text, &error);
  std::string again;
  Check(qz::sim::ParseOptions(text, &again).has_value() == options.has_value() && again == error);
  if (!options) {
    Check(error.rfind("sim: ", 0) == 0);
    // One line, and no byte that could drive the terminal.
    for (const char c : error) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  Check(error.empty());
  Check(options->at == 0x3BC || options->at == 0x378 || options->at == 0x278);
  Check(options->variantCode >= 0 && options->variantCode <= 255);
  for (const qz::sim::Fault& f : options->faults) {
    if (f.kind == qz::sim::Fault::Kind::IdWrong) {
      Check(f.other >= 1 && f.other <= 5);
    } else if (f.kind == qz::sim::Fault::Kind::Flaky) {
      Check(f.pin >= 1 && f.pin <= 40 && f.other >= 0 && f.other <= 100);  // a percentage
    } else {
      Check(f.pin >= 1 && f.pin <= 40 && f.other >= 0 && f.other <= 40);
    }
  }
  StillClock clock;
  qz::sim::SimulatedProgrammer box(*options, clock);
  Check(box.AllSwitchesOff() && box.SafetyViolations().empty());
  return 0;
}
