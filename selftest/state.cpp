#include "selftest/state.h"

namespace qz {

uint16_t QuietFailure = 0;

void ResetSelfTestState() { QuietFailure = 0; }

}  // namespace qz
