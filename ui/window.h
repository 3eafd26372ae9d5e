// Window objects: framed rectangles of the screen over a saved background,
// stacked in the order they were opened.
#pragma once
#include <cstdint>

#include "ui/state.h"

namespace qz {

struct WindowRecord {
  int16_t visible;
  uint16_t* saveBuffer;
  const char* title;
  int16_t col, row;
  int16_t width, height;
  int16_t cursorRow;
  int16_t selectionRow;
  int16_t cursorCol;
  int16_t frameStyle;
  int16_t attr[5];  // frame, title, highlight, text, applied text
  WindowRecord* next;
  WindowRecord* prev;
};

// A window handle; null stands for the window opened last.
using Window = WindowRecord*;

Window OpenWindow(int col, int row, int height, int width);
void SetWindowBorder(Window w, int style);
void SetWindowColors(Window w, int element, int background, int foreground, int extraBits);
void SetWindowTitle(Window w, const char* text);
void ShowWindow(Window w);
// The program's two window looks. Dialog: frame `border`, blue on cyan, the
// title bright yellow on red. Page: double-line sides, light grey on blue.
// A null title leaves the window untitled.
void StyleDialogWindow(Window w, int border, const char* title);
void StylePageWindow(Window w, const char* title);
void HideWindow(Window w);
void CloseWindow(Window w);
void ClearWindow(Window w);

// The open window the handle names (null: the newest), or null when none.
WindowRecord* FindWindow(Window w);
// Cell (c, r) of a window, counted from its top-left frame corner: a hidden
// window's cells are its save buffer; a shown window's are on the screen,
// or in the save buffer of a shown window above it that covers them.
uint16_t GetCell(WindowRecord* w, int c, int r);
void PutCell(WindowRecord* w, int c, int r, int ch, int attribute);
void SwapWindow(WindowRecord* w);
void RedrawWindow(WindowRecord* w);
void DrawFrame(WindowRecord* w);

// The first and last window in the list of open windows.
WindowRecord* FirstOpenWindow();
WindowRecord* LastOpenWindow();

}  // namespace qz
