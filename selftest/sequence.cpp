// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/sequence.h"

namespace qz {

// Turns a step's outcome into the text after its caption; only a Bad outcome uses the pin and
// quiet.
std::string StepResultText(const StepEnd& end, bool quiet) {
  switch (end.outcome) {
    case StepOutcome::Ok:
      return " OK";
    case StepOutcome::Bad:
      return (quiet ? "P" : "BAD P") + std::to_string(end.pin);
    case StepOutcome::Void:
      return "VOID";
    case StepOutcome::Lost:
      return "LOST";
  }
  return "";
}

}  // namespace qz
