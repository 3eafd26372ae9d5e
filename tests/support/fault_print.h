// SPDX-License-Identifier: GPL-2.0-or-later
// How GoogleTest prints a simulator fault: as its option ("stuck-low=17").
// Every test that compares or takes faults as parameters includes it, so that
// one printer serves all of them (two that differ would be one template
// instantiated two ways, and the linker keeps either).
#pragma once
#include <ostream>

#include "sim/sim_options.h"

namespace qz::sim {

inline void PrintTo(const Fault& f, std::ostream* os) { *os << FaultOptionText(f); }

}  // namespace qz::sim
