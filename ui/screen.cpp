#include "ui/screen.h"

#include "platform/keyboard.h"
#include "platform/services.h"
#include "platform/video.h"
#include "ui/state.h"

namespace qz {

void SetCursor(int col, int row) {
  VideoMemory& v = *Sys().video;
  v.cursorCol = col;
  v.cursorRow = row;
}

void ClearScreen() {
  SetCursor(0, 0);
  VideoMemory& v = *Sys().video;
  v.Fill(0x20, 0x07);
  v.transcript.clear();
}

int GetVideoMode() { return Sys().video->mode; }

int ReadKey() {
  const KeyStroke k = Sys().keyboard->WaitKey();
  if (k.ch != 0) return k.ch;
  return k.scan | 0x80;
}

void WriteScreenCell(int col, int row, uint16_t cell) { Sys().video->At(col, row) = cell; }

uint16_t ReadScreenCell(int col, int row) { return Sys().video->At(col, row); }

void ScrollScreenUp(uint8_t attr, int top, int left, int bottom, int right) {
  Sys().video->ScrollUp(1, attr, top, left, bottom, right);
}

bool KeyWaiting() {
  if (pendingScan >= 0) return true;
  return Sys().keyboard->KeyAvailable();
}

int GetConsoleKey() {
  if (pendingScan >= 0) {
    const int s = pendingScan;
    pendingScan = -1;
    return s;
  }
  const KeyStroke k = Sys().keyboard->WaitKey();
  if (k.ch != 0) return k.ch;
  pendingScan = k.scan;
  return 0;
}

int ReadConsoleKey() {
  const int key = GetConsoleKey();
  if (key == 0) GetConsoleKey();
  return key;
}

void ConsoleWrite(const char* text) { Sys().video->WriteText(text); }

}  // namespace qz
