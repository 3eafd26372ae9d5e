// The self-test's share of the program state: its settings, which app sets
// from the command line, and the run in progress. app/state.h lists the
// whole program's state.
#pragma once
#include <cstdint>

namespace qz {

class SelfTestEvents;

// Option "/D": a failing single run shows "P<pin>" instead of "BAD P<pin>",
// and neither runner sounds the failure tones.
extern uint16_t QuietFailure;

// The record kept of every self-test run from the menu (option --report);
// null: none.
extern SelfTestEvents* SelfTestReport;

// The run in progress (engine.cpp), so that a terminating signal can end it
// in its record; null between runs.
struct RunInProgress;
extern RunInProgress* runInProgress;

// Puts the settings back to their value at program start.
void ResetSelfTestState();

}  // namespace qz
