// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --station=FILE: several boxes at once, each tested by a self-test
// without the screen in a process of its own (its label, its port in
// QZCHECK_PORT, its port's lock), so that a crash, a hang or a kill of one
// never touches another's port. Without a terminal the boxes' lines come
// with their labels in front, whole; the records of every box go whole into
// the one report; at the end the summary of the runs.
#pragma once

#include "app/command_line.h"

namespace qz {

// The exit status: 0 every box passed, 1 a box failed or was cut short, 2 a
// bad file (one line naming FILE:LINE, before any box is touched) or a box
// that could not be tested, 3 no box answered on any port, 4 a run was void,
// 128 + N when signal N ended the station (sent on to every box, each of
// which resets its box and ends its records).
int RunStation(const CommandLine& line);

}  // namespace qz
