// The reset the crash handler replays: ResetProgrammer's register writes for
// the board and the port in use, then the idle byte, captured in advance.
#pragma once

namespace qz {

// Builds the list again when PortBase or BoardVariant has changed since it
// was built (called by ActivatePort and ResetProgrammer).
void RefreshCrashReset();

}  // namespace qz
