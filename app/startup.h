// Program start: options, port setting, first reset, calibration, presence
// probe, main screen and the menu bar.
#pragma once

namespace qz {

// The command-line options: sets MonoDisplay and QuietFailure from the arguments.
void TakeOptions(int argc, const char* const* argv);

// Options and port setting: everything before the screen and the port are
// touched. Leaves PortIndex and PortBase set.
void StartupTakeSettings(int argc, const char* const* argv);

// Clear screen, port activation, first reset, calibration and presence
// probe. Exits the program on the two start-up exits.
void StartupBeforeMainScreen();

// The rest of start-up after StartupTakeSettings; ends in the menu bar,
// which never returns.
[[noreturn]] void StartupOnScreen();

}  // namespace qz
