// Screen and keyboard access: cursor, whole-screen clear, video mode, cells
// of video memory, BIOS keystrokes and the DOS console input.
#pragma once
#include <cstdint>

#include "ui/state.h"

namespace qz {

inline constexpr int KeyEnter = 13;
inline constexpr int KeyEsc = 27;
inline constexpr int KeyHome = 199;
inline constexpr int KeyUp = 200;
inline constexpr int KeyLeft = 203;
inline constexpr int KeyRight = 205;
inline constexpr int KeyEnd = 207;
inline constexpr int KeyDown = 208;

void SetCursor(int col, int row);
void ClearScreen();
int GetVideoMode();
// Character code, or 128 + scan code for a key without one.
int ReadKey();
void WriteScreenCell(int col, int row, uint16_t cell);
uint16_t ReadScreenCell(int col, int row);
// BIOS scroll-up of a screen rectangle by one line, blank line in `attr`.
void ScrollScreenUp(uint8_t attr, int top, int left, int bottom, int right);

// DOS console input: KeyWaiting looks without taking; GetConsoleKey gives one
// byte without echo, 0 and then the scan code for an extended key.
bool KeyWaiting();
int GetConsoleKey();
// One key through GetConsoleKey: its byte, or 0 for an extended key, whose
// scan code is read and dropped with it.
int ReadConsoleKey();

// Plain console text at the cursor (standard output of the DOS program).
void ConsoleWrite(const char* text);

}  // namespace qz
