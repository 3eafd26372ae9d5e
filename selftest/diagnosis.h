// SPDX-License-Identifier: GPL-2.0-or-later
// What a diagnose pass concludes from its mismatches: the faults of the box
// that explain them, as the lines without the screen and the report's
// record give them. The conclusion is drawn in diagnose/ (the fault
// dictionary); this is the value it hands on.
#pragma once
#include <string>
#include <vector>

#include "selftest/evidence.h"

namespace qz {

struct DiagnosisCandidate {
  std::string option;        // "stuck-low=17", a pair "stuck-low=17 + gnd-dead=20"
  std::string words;         // the fault in words, a pair's joined by "; "
  bool explainsAll = false;  // gives exactly the mismatches read
  int unexplained = 0;       // mismatches read that it does not give
  int added = 0;             // mismatches it gives that were not read
};

struct Diagnosis {
  enum class Kind {
    NoFault,  // no mismatch
    Single,   // single faults that explain every read (several: the reads cannot tell them apart)
    Pair,     // no single fault does; pairs of faults on different pins that do
    Nearest,  // nothing explains every read: the nearest single faults
  };
  Kind kind = Kind::NoFault;
  std::vector<DiagnosisCandidate> candidates;
  std::vector<Mismatch> mismatches;  // the reads of the pass that differed
};

}  // namespace qz
