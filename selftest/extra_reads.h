// SPDX-License-Identifier: GPL-2.0-or-later
// The extra reads of a diagnose pass: after the steps, reads that the step
// operations make on one pin another way (a TTL pattern, the same supply as
// its step, read later), to tell apart faults the steps' reads cannot. They
// switch nothing at a pin that the step does not switch there.
#pragma once
#include <string>
#include <vector>

#include "selftest/evidence.h"

namespace qz {

class Link;

// Which extra reads the mismatches of a pass call for (the fault dictionary knows).
class ExtraReadPlan {
 public:
  virtual ~ExtraReadPlan() = default;
  virtual std::vector<ExtraRead> ExtraReadsFor(const std::vector<Mismatch>& mismatches) const = 0;
};

// The row of the step table (from 1) whose operations the read makes.
int ExtraReadStep(ExtraRead::Kind kind);

// Makes one extra read, its set-up that of its step, and resets the
// programmer after it: the mismatches it found.
std::vector<Mismatch> MakeExtraRead(Link& link, const ExtraRead& read);

// "TTL pin 2 alone", "VOP pin 14 late": the read in a few words.
std::string ExtraReadText(const ExtraRead& read);

}  // namespace qz
