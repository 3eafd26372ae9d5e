/*
 * Defines the self-test's shared state; the reset clears both pointers without freeing their
 * targets.
 */
#include "selftest/state.h"

namespace qz {

uint16_t QuietFailure = 0;
SelfTestEvents* SelfTestReport = nullptr;
RunInProgress* runInProgress = nullptr;

void ResetSelfTestState() {
  QuietFailure = 0;
  SelfTestReport = nullptr;
  runInProgress = nullptr;
}

}  // namespace qz
