// The self-test's share of the program state: its settings, which app sets
// from the command line. app/state.h lists the whole program's state.
#pragma once
#include <cstdint>

namespace qz {

// Option "/D": a failing single run shows "P<pin>" instead of "BAD P<pin>",
// and neither runner sounds the failure tones.
extern uint16_t QuietFailure;

// Puts the settings back to their value at program start.
void ResetSelfTestState();

}  // namespace qz
