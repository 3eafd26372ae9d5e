// SPDX-License-Identifier: GPL-2.0-or-later
// The watch over one self-test step. While a step runs, stops (Ctrl-Z,
// SIGTSTP, SIGTTIN, SIGTTOU) are held until the box is at rest again, and the
// step's timing is checked: a step that was stopped and continued, or any of
// whose stretches (a wait, or the work between two waits) ended more than
// kStepLatenessPasses late, or whose read-back came later after its switch
// than that check tolerates (NoteSwitched, NoteReadBack), did not run as
// prescribed. Its result says nothing about the box, since a slow part
// recovers while the program stands still.
// The watch is the Link's (link/link.h).
#pragma once
#include <cstdint>

#include "link/link.h"
#include "platform/host/clock.h"

namespace qz {

// 100 ms in polling passes (18.2 ticks a second). Far above what a busy
// machine delays a wake-up or a port access (a few ms), far below the 200
// delay units (220 ms) that the capacitor and supply checks wait for a part to
// recover: a stretch that late could let a slow part pass. A stop is caught
// whatever its length, by the continue that ends it.
inline constexpr uint64_t kStepLatenessPasses = uint64_t{1193182} * kPassesPerTick / 65536 / 10;

// What each port access of the work between two waits may take besides
// (50 passes, 55 us): a poll of thousands of reads on a slow path (ppdev
// through FUSE, a virtual machine's port) is the work it was meant to be,
// not a stretch that ran late. A few accesses lie between a switch and its
// check, so this adds well under a millisecond there.
inline constexpr uint64_t kAccessAllowancePasses = 50;

}  // namespace qz
