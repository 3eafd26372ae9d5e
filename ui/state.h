// The text-window layer's share of the program state: the display options,
// the list of open windows, the main window and the half-read extended key.
// app/state.h lists the whole program's state.
#pragma once
#include <cstdint>

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;

// Option "/BW": colour requests restricted to black and light grey.
extern uint16_t MonoDisplay;
// 0xB800 for colour modes, 0xB000 for mode 7; set by OpenWindow. Nothing reads
// it on Linux (the cells are reached through Sys().video), but a window
// opening records which text memory it would draw into.
extern uint16_t VideoSegment;
// The open windows, oldest first, linked through next/prev.
extern WindowRecord* firstWindow;
extern WindowRecord* lastWindow;
// The background window, open for the whole run once the main screen is up.
extern Window MainWindow;
// Scan code of an extended key whose leading 0 GetConsoleKey has given, or -1.
extern int pendingScan;

// Closes every open window and puts all of the above back to its value at
// program start.
void ResetUiState();

}  // namespace qz
