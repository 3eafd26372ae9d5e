// SPDX-License-Identifier: GPL-2.0-or-later
// Program start once the session holds the settings and the port: first
// reset, calibration, presence probe, main screen and the menu bar.
#pragma once
#include <optional>

namespace qz {

class Program;

// The start-up phases at the port, in their fixed order: activation, the
// first reset, the calibration and the presence probe (ProgrammerPresent).
enum class PortStartup { Ready, TooFast, NoAnswer };
PortStartup StartupAtPort(Program& program);

// Clear screen, port activation, first reset, calibration and presence
// probe. The exit status when start-up ends the program here (too fast: 1,
// Q at the probe prompt: 0), else nothing.
std::optional<int> StartupBeforeMainScreen(Program& program);

// The rest of start-up once the session is started, then the menu bar: the
// status the program ends with once a command leaves the bar.
int StartupOnScreen(Program& program);

// The program's end on a terminating signal, at a safe point: the programmer
// is put into its safe state and the port idled, the self-test run in
// progress is ended in its report and lines, and the program exits with
// status 128 + sig.
void EndProgramOnSignal(Program& program, int sig);

}  // namespace qz
