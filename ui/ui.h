// SPDX-License-Identifier: GPL-2.0-or-later
// The text-window user interface of one program run: the screen and the
// keyboard it works on, the display options, the stack of open windows and
// the main window. Screen and keyboard access (screen.cpp), the windows
// (window.cpp) and text output in them (text.cpp) are its members; the menu
// bar, the help pages and the main screen take it.
#pragma once
#include <cstdint>
#include <memory>

#include "ui/screen.h"
#include "ui/window.h"

namespace qz {

class VideoMemory;
class Keyboard;

class Ui {
 public:
  Ui(VideoMemory& video, Keyboard& keyboard) : video(video), keyboard(keyboard) {}
  // Closes every window still open, newest first.
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  VideoMemory& video;
  Keyboard& keyboard;

  // Option "/BW": colour requests restricted to black and light grey.
  bool MonoDisplay = false;
  // The open windows, oldest first, linked through next/prev; each window
  // is owned by the link to it.
  std::unique_ptr<WindowRecord> firstWindow;
  WindowRecord* lastWindow = nullptr;
  // The background window, open for the whole run once the main screen is up.
  Window MainWindow = nullptr;
  // Scan code of an extended key whose leading 0 GetConsoleKey has given, or -1.
  int pendingScan = -1;

  // Screen and keyboard access: cursor, whole-screen clear, video mode,
  // cells of video memory, BIOS keystrokes and the DOS console input.
  void SetCursor(int col, int row);
  void ClearScreen();
  int GetVideoMode();
  // Character code, or 128 + scan code for a key without one.
  int ReadKey();
  void WriteScreenCell(int col, int row, uint16_t cell);
  uint16_t ReadScreenCell(int col, int row);
  // BIOS scroll-up of a screen rectangle by one line, blank line in `attr`.
  void ScrollScreenUp(uint8_t attr, int top, int left, int bottom, int right);
  // DOS console input: KeyWaiting looks without taking; GetConsoleKey gives
  // one byte without echo, 0 and then the scan code for an extended key.
  bool KeyWaiting();
  int GetConsoleKey();
  // One key through GetConsoleKey: its byte, or 0 for an extended key, whose
  // scan code is read and dropped with it.
  int ReadConsoleKey();
  // Plain console text at the cursor (standard output of the DOS program).
  void ConsoleWrite(const char* text);

  // Windows: framed rectangles of the screen over a saved background,
  // stacked in the order they were opened. A null handle stands for the
  // window opened last.
  Window OpenWindow(int col, int row, int height, int width);
  void SetWindowBorder(Window w, int style);
  void SetWindowColors(Window w, int element, int background, int foreground, int extraBits);
  void SetWindowTitle(Window w, const char* text);
  void ShowWindow(Window w);
  // The program's two window looks. Dialog: frame `border`, blue on cyan,
  // the title bright yellow on red. Page: double-line sides, light grey on
  // blue. A null title leaves the window untitled.
  void StyleDialogWindow(Window w, int border, const char* title);
  void StylePageWindow(Window w, const char* title);
  void HideWindow(Window w);
  void CloseWindow(Window w);
  void ClearWindow(Window w);
  // The open window the handle names (null: the newest), or null when none.
  WindowRecord* FindWindow(Window w);
  // Cell (c, r) of a window, counted from its top-left frame corner: a
  // hidden window's cells are its save buffer; a shown window's are on the
  // screen, or in the save buffer of a shown window above it that covers them.
  uint16_t GetCell(WindowRecord* w, int c, int r);
  void PutCell(WindowRecord* w, int c, int r, int ch, int attribute);
  void SwapWindow(WindowRecord* w);
  void RedrawWindow(WindowRecord* w);
  void DrawFrame(WindowRecord* w);
  // The first and last window in the list of open windows.
  WindowRecord* FirstOpenWindow();
  WindowRecord* LastOpenWindow();

  // Text output inside a window's frame. WindowPrintf formats into a
  // 100-byte buffer (longer output is cut) and prints it; WindowPuts prints
  // a text as it stands, for texts that must never act as a format.
  void WindowPrintf(Window w, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void WindowPuts(Window w, const char* text);
  void WindowPutChar(Window w, int ch);
  void WindowGoto(Window w, int x, int y);
  void ScrollWindowUp(Window w);
  void PaintSelectionRow(Window w, int attribute);

 private:
  void PutChar(WindowRecord* w, int ch);
  void PutText(WindowRecord* w, const char* text);
};

}  // namespace qz
