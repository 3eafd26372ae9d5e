// Text output inside a window's frame.
#pragma once

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;

// Formats into a 100-byte buffer (longer output is cut) and prints it.
void WindowPrintf(Window w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints a text as it stands; for texts that must never act as a format.
void WindowPuts(Window w, const char* text);
void WindowPutChar(Window w, int ch);
void WindowGoto(Window w, int x, int y);
void ScrollWindowUp(Window w);
void PaintSelectionRow(Window w, int attribute);

}  // namespace qz
