#include "link/state.h"

#include "platform/crash_replay.h"
#include "platform/signals.h"

namespace qz {

uint16_t PortBase = 0;
bool portActive = false;
uint16_t BoardVariant = 0;
DelayTable Delays;
uint32_t savedTick = 0;
bool boxAtRest = false;
StepWatch stepWatch;
CrashResetBuild crashResetBuild;

void ResetLinkState() {
  PortBase = 0;
  portActive = false;
  BoardVariant = 0;
  Delays = DelayTable{};
  savedTick = 0;
  boxAtRest = false;
  stepWatch = StepWatch{};
  crashResetBuild = CrashResetBuild{};
  // The process-wide sides of the watch and of the crash reset go with them.
  HoldStops(false);
  ArmCrashReplay(false);
}

}  // namespace qz
