/*
 * Holds the window layer's state at its starting values; the reset closes windows until none is
 * left, then restores the rest.
 */
#include "ui/state.h"

#include "ui/window.h"

namespace qz {

uint16_t MonoDisplay = 0;
uint16_t VideoSegment = 0;
WindowRecord* firstWindow = nullptr;
WindowRecord* lastWindow = nullptr;
Window MainWindow = nullptr;
int pendingScan = -1;

void ResetUiState() {
  while (WindowRecord* w = LastOpenWindow()) CloseWindow(w);
  MonoDisplay = 0;
  VideoSegment = 0;
  MainWindow = nullptr;
  pendingScan = -1;
}

}  // namespace qz
