/*
 * Holds the port index and presence flag and resets every layer.
 */
#include "app/state.h"

namespace qz {

uint16_t PortIndex = 2;
uint16_t ProgrammerPresent = 0;

void ResetProgramState() {
  ResetUiState();
  ResetSelfTestState();
  ResetLinkState();
  PortIndex = 2;
  ProgrammerPresent = 0;
}

}  // namespace qz
