// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test played on the simulated box with given faults, on a virtual
// clock (no real waits): the mismatches a diagnose pass would record on a box
// with those faults. The same engine and step operations as the real pass.
#pragma once
#include <cstdint>
#include <vector>

#include "link/link.h"
#include "platform/host/clock.h"
#include "selftest/evidence.h"
#include "selftest/extra_reads.h"
#include "sim/sim_options.h"

namespace qz {

// Time that passes only as the program's waits count it.
class VirtualClock : public Clock {
 public:
  uint32_t PollTick() override { return static_cast<uint32_t>(++passes_ / kPassesPerTick); }
  void RunPasses(uint64_t passes) override { passes_ += passes; }
  void Settle() override {}
  uint64_t NowPasses() override { return passes_; }

 private:
  uint64_t passes_ = 0;
};

// A mismatch signature: the mismatches of a pass, sorted, each once.
using Signature = std::vector<Mismatch>;
Signature SignatureOf(std::vector<Mismatch> mismatches);

class FaultModel {
 public:
  // Calibrates the delays once on a virtual clock, as start-up does.
  FaultModel();
  // The signature of a diagnose pass on the simulated box with `faults`.
  Signature Play(const std::vector<sim::Fault>& faults) const;
  // The same pass with the extra reads `plan` asks for after its steps: the
  // signature and each extra read's mismatches, as the real pass logs them.
  MismatchLog PlayWith(const std::vector<sim::Fault>& faults, const ExtraReadPlan* plan) const;

 private:
  DelayTable delays_;
};

}  // namespace qz
