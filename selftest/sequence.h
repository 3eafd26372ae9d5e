// The ten-step sequence of the self-test, and what the two screen runners
// share: the windows of a run and the key waits.
#pragma once
#include <cstdint>

#include "selftest/engine.h"
#include "selftest/selftest.h"

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;

struct SelfTestStep {
  const char* caption;  // 28 characters, ending with a space
  const char* name;     // the caption's name of the step, as records and result lines give it
  StepResult (*run)();
  int units;  // the delay units the operation waits on a healthy box, DelayShort aside
};

inline constexpr int kSelfTestSteps = 10;
extern const SelfTestStep SelfTestSequence[kSelfTestSteps];

struct SelfTestWindows {
  Window test = nullptr;     // SelfTestWindow
  Window voltage = nullptr;  // VoltageWindow, the measuring points
};

// Opens SelfTestWindow and VoltageWindow, shows both and writes the caution
// notice into MainWindow.
SelfTestWindows OpenSelfTestWindows();
// Closes VoltageWindow (unless it is closed already), then SelfTestWindow.
void CloseSelfTestWindows(SelfTestWindows& windows);
// Closes VoltageWindow alone, leaving SelfTestWindow open.
void CloseVoltageWindow(SelfTestWindows& windows);

// The loop's counter line; the count is unsigned 32-bit, so that a burn-in
// of any length never shows a negative or wrapped number.
void PrintPassCounter(Window w, uint32_t passes);

// Up to `cycles` cycles of 20 DelayLong, each followed by a look for a key;
// a key found is read and ends the wait.
void WaitForKeyCycles(int cycles);

// A run of the sequence from the menu, shown by `screen`: failure tones as
// option "/D" has them, every event also to the menu's report, if any.
RunEnd RunOnScreen(SelfTestMode mode, SelfTestFrontEnd& screen);

}  // namespace qz
