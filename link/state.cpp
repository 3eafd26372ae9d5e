#include "link/state.h"

namespace qz {

uint16_t PortBase = 0;
bool portActive = false;
uint16_t BoardVariant = 0;
DelayTable Delays;
uint32_t savedTick = 0;

void ResetLinkState() {
  PortBase = 0;
  portActive = false;
  BoardVariant = 0;
  Delays = DelayTable{};
  savedTick = 0;
}

}  // namespace qz
