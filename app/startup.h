// Program start: options, port setting, first reset, calibration, presence
// probe, main screen and the menu bar.
#pragma once
#include <cstdint>
#include <optional>

namespace qz {

// The command-line options: sets MonoDisplay and QuietFailure from the arguments.
void TakeOptions(int argc, const char* const* argv);

// Options and port setting: everything before the screen and the port are
// touched. Leaves PortIndex and PortBase set.
void StartupTakeSettings(int argc, const char* const* argv);

// The port: PortIndex given, or the one the port setting files choose (the
// files are only read); PortBase from it.
void StartupChoosePort(std::optional<uint16_t> portIndex);

// The start-up phases at the port, in their fixed order: activation, the
// first reset, the calibration and the presence probe (ProgrammerPresent).
enum class PortStartup { Ready, TooFast, NoAnswer };
PortStartup StartupAtPort();

// Clear screen, port activation, first reset, calibration and presence
// probe. Exits the program on the two start-up exits.
void StartupBeforeMainScreen();

// The rest of start-up after StartupTakeSettings; ends in the menu bar,
// which never returns.
[[noreturn]] void StartupOnScreen();

// The program's end on a terminating signal, at a safe point: the programmer
// is put into its safe state and the port idled, the self-test run in
// progress is ended in its report and lines, and the program exits with
// status 128 + sig.
void EndProgramOnSignal(int sig);

}  // namespace qz
