// Program-wide settings fixed at start-up and changed only by the port dialog.
#pragma once
#include <cstdint>

#include "platform/printer_ports.h"

namespace qz {

extern uint16_t PortIndex;          // 0, 1 or 2: index into PortTable
extern uint16_t ProgrammerPresent;  // 1 when the last presence probe matched
extern uint16_t QuietFailure;       // option "/D"

// PortIndex 0, 1, 2 selects 0x3BC (LPT1), 0x378 (LPT2), 0x278 (LPT3).
inline constexpr const auto& PortTable = kPrinterPortBases;

}  // namespace qz
