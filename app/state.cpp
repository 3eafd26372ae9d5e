#include "app/state.h"

namespace qz {

uint16_t PortIndex = 2;
uint16_t ProgrammerPresent = 0;
uint16_t QuietFailure = 0;

}  // namespace qz
