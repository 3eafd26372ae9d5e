// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/keyboard.h"
#include "platform/terminal/video.h"
#include "ui/ui.h"

namespace qz {

void Ui::SetCursor(int col, int row) {
  video.cursorCol = col;
  video.cursorRow = row;
}

void Ui::ClearScreen() {
  SetCursor(0, 0);
  video.Fill(0x20, 0x07);
  video.transcript.clear();
}

int Ui::GetVideoMode() { return video.mode; }

int Ui::ReadKey() {
  const KeyStroke k = keyboard.WaitKey();
  if (k.ch != 0) return k.ch;
  // Setting bit 7 keeps scan codes apart from plain ASCII characters: Up, scan code 72, becomes
  // 200, which is KeyUp.
  return k.scan | 0x80;
}

void Ui::WriteScreenCell(int col, int row, uint16_t cell) { video.At(col, row) = cell; }

uint16_t Ui::ReadScreenCell(int col, int row) { return video.At(col, row); }

void Ui::ScrollScreenUp(uint8_t attr, int top, int left, int bottom, int right) {
  video.ScrollUp(1, attr, top, left, bottom, right);
}

bool Ui::KeyWaiting() {
  // A held scan code counts as input, or a polling caller would miss the second half of an
  // extended key.
  if (pendingScan >= 0) return true;
  return keyboard.KeyAvailable();
}

int Ui::GetConsoleKey() {
  if (pendingScan >= 0) {
    const int s = pendingScan;
    pendingScan = -1;
    return s;
  }
  const KeyStroke k = keyboard.WaitKey();
  if (k.ch != 0) return k.ch;
  // The next call returns this without waiting: Up gives 0, then 72.
  pendingScan = k.scan;
  return 0;
}

int Ui::ReadConsoleKey() {
  const int key = GetConsoleKey();
  // Takes the second half now, or the next read would return the scan code as if it were a
  // character.
  if (key == 0) GetConsoleKey();
  return key;
}

void Ui::ConsoleWrite(const char* text) { video.WriteText(text); }

}  // namespace qz
