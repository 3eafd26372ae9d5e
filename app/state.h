// Program-wide settings fixed at start-up and changed only by the port dialog.
#pragma once
#include <cstdint>

namespace qz {

extern uint16_t PortIndex;          // 0, 1 or 2: index into PortTable
extern uint16_t ProgrammerPresent;  // 1 when the last presence probe matched
extern uint16_t QuietFailure;       // option "/D"

inline constexpr uint16_t PortTable[3] = {0x3BC, 0x378, 0x278};

}  // namespace qz
