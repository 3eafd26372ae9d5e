// SPDX-License-Identifier: GPL-2.0-or-later
// Program start: options, port setting, first reset, calibration, presence
// probe, main screen and the menu bar.
#pragma once
#include <cstdint>
#include <optional>

namespace qz {

class Program;

// The command-line options: "/BW" sets the ui's MonoDisplay, "/D" QuietFailure.
void TakeOptions(Program& program, int argc, const char* const* argv);

// Options and port setting: everything before the screen and the port are
// touched. Leaves PortIndex and PortBase set.
void StartupTakeSettings(Program& program, int argc, const char* const* argv);

// The port: PortIndex given, or the one the port setting files choose (the
// files are only read); PortBase from it.
void StartupChoosePort(Program& program, std::optional<uint16_t> portIndex);

// The start-up phases at the port, in their fixed order: activation, the
// first reset, the calibration and the presence probe (ProgrammerPresent).
enum class PortStartup { Ready, TooFast, NoAnswer };
PortStartup StartupAtPort(Program& program);

// Clear screen, port activation, first reset, calibration and presence
// probe. The exit status when start-up ends the program here (too fast: 1,
// Q at the probe prompt: 0), else nothing.
std::optional<int> StartupBeforeMainScreen(Program& program);

// The rest of start-up after StartupTakeSettings, then the menu bar: the
// status the program ends with once a command leaves the bar.
int StartupOnScreen(Program& program);

// The program's end on a terminating signal, at a safe point: the programmer
// is put into its safe state and the port idled, the self-test run in
// progress is ended in its report and lines, and the program exits with
// status 128 + sig.
void EndProgramOnSignal(Program& program, int sig);
// The termination handler: ends the program given to EndOnSignals.
void EndProgramOnSignal(int sig);
// The program a terminating signal ends (null: none).
void EndOnSignals(Program* program);

}  // namespace qz
