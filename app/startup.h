// Program start: options, port setting, first reset, calibration, presence
// probe, main screen and the menu bar.
#pragma once

namespace qz {

inline constexpr const char* kMenuBarTitle = " QZ-9100 Hardware Diagnostic Test  V1.00";

// Step 1 of start-up: sets MonoDisplay and QuietFailure from the arguments.
void TakeOptions(int argc, const char* const* argv);

// The whole start-up; ends in the menu bar, which never returns.
[[noreturn]] void RunStartup(int argc, const char* const* argv);

// Steps 1 to 8 (everything before the main screen). Exits the program on
// the two start-up exits.
void StartupBeforeMainScreen(int argc, const char* const* argv);

}  // namespace qz
