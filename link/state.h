// The link's share of the program state: the port in use, whether the
// programmer may be driven, the board variant of the last reset, the
// calibrated delays, the self-test step watch and what the crash handler's
// reset was built for. app/state.h lists the whole program's state.
#pragma once
#include <cstdint>

namespace qz {

// Loop counts of the delay table; a count c runs c - 1 polling passes.
struct DelayTable {
  uint16_t unit50 = 426;  // DelayLong
  uint16_t unit40 = 341;
  uint16_t unit30 = 256;
  uint16_t unit20 = 171;
  uint16_t unit10 = 86;
  uint16_t unit5 = 43;
  uint16_t unit4 = 35;
  uint16_t unit3 = 26;
  uint16_t unit2 = 18;
  uint16_t unit1 = 9;  // DelayUnits, per unit
  uint16_t half = 5;
  uint16_t fifth = 3;
  uint16_t tenth = 2;
  uint16_t twentieth = 1;  // DelayShort
  uint16_t fiftieth = 1;
  uint16_t hundredth = 1;
};

// I/O address of the printer port's data register (status +1, control +2);
// 0 until start-up sets it, changed only by the port dialog.
extern uint16_t PortBase;
// True between ActivatePort and IdlePort: the programmer may be driven.
extern bool portActive;
// 0..3: the variant of the main module, set by every reset.
extern uint16_t BoardVariant;
// Loop counts set by CalibrateDelays.
extern DelayTable Delays;
// The tick the calibration started counting on; the delay loop compares with it.
extern uint32_t savedTick;

// No register written since the last reset's writes: the box is at rest.
extern bool boxAtRest;

// The watch over one self-test step (link/timing_watch.h); times in polling passes.
struct StepWatch {
  bool running = false;         // a step is being watched
  bool releaseAtReset = false;  // the step is over, stops wait for the next reset
  uint64_t mark = 0;            // end of the last wait, or the step's start
  uint64_t waitStart = 0;       // start of the wait under way
  uint64_t worstLate = 0;       // the most any stretch of the step ran late
  uint32_t resumes = 0;         // continues of the process before the step
};
extern StepWatch stepWatch;

// The port and board the crash handler's reset list was built for
// (link/crash_reset.h); built = false: none yet.
struct CrashResetBuild {
  bool built = false;
  uint16_t portBase = 0;
  uint16_t boardVariant = 0;
};
extern CrashResetBuild crashResetBuild;

// Puts all of the above back to its value at program start.
void ResetLinkState();

}  // namespace qz
