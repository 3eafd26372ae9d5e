// The program's state, all in one list. Each layer keeps its share beside its
// code and resets it; ResetProgramState resets every share.
//
//   link/state.h      PortBase, portActive, BoardVariant, Delays, savedTick,
//                     boxAtRest, stepWatch, crashResetBuild
//   ui/state.h        MonoDisplay, VideoSegment, the window list, MainWindow,
//                     pendingScan
//   selftest/state.h  QuietFailure, SelfTestReport, runInProgress
//   here              PortIndex, ProgrammerPresent
//
// Besides these, the platform services in Sys() (platform/services.h) are
// wired once by main, or by a test fixture.
#pragma once
#include <cstdint>

#include "link/state.h"
#include "platform/printer_ports.h"
#include "selftest/state.h"
#include "ui/state.h"

namespace qz {

extern uint16_t PortIndex;          // 0, 1 or 2: index into PortTable
extern uint16_t ProgrammerPresent;  // 1 when the last presence probe matched

// PortIndex 0, 1, 2 selects 0x3BC (LPT1), 0x378 (LPT2), 0x278 (LPT3).
inline constexpr const auto& PortTable = kPrinterPortBases;

// Puts every piece of the program's state back to its value at program start
// (closes all windows, too).
void ResetProgramState();

}  // namespace qz
