// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/main_screen.h"

#include <cstddef>

#include "ui/ui.h"

namespace qz {

namespace {

struct PlacedText {
  // Interior row, counted from 0. The main window is opened 11 rows high, so 8 is the last row
  // WindowGoto accepts; a larger one would leave the cursor where the previous text ended.
  int row;
  const char* text;
};

constexpr PlacedText kTitleScreen[] = {
    {1, "                                  QZ-9100"},
    {3, "                       Universal Programmer & Tester"},
    {5, "                           QUORVELTRONIX CO.,LTD."},
    {8, "                       Programmer hardware diagnostic test"},
};

constexpr PlacedText kCautionNotice[] = {
    {1, "     --  The QZCHECK.EXE is used for self-testing the programmer's software."},
    {2, "     The test result will be shown by OK or BAD message."},
    {4, " Caution:"},
    {6, "        If BAD message appears or there is discrepancy in voltage measured,"},
    {7, "        stop programming immediately and ask for after sales service."},
};

template <size_t N>
void FillMainWindow(Ui& ui, const PlacedText (&texts)[N]) {
  // Blanks the interior but not the frame, so either table can replace the other; the window
  // cursor does not move, which is why each text sets its own position.
  ui.ClearWindow(ui.MainWindow);
  for (const PlacedText& t : texts) {
    ui.WindowGoto(ui.MainWindow, 0, t.row);
    ui.WindowPuts(ui.MainWindow, t.text);
  }
  ui.SetCursor(50, 50);
}

}  // namespace

void OpenMainScreen(Ui& ui) {
  ui.ClearScreen();
  ui.SetCursor(0, 50);
  ui.MainWindow = ui.OpenWindow(0, 13, 11, 80);
  ui.StylePageWindow(ui.MainWindow, nullptr);
  // The window is still hidden here, so the texts go into its save buffer and ShowWindow brings up
  // frame and texts together.
  DrawTitleScreen(ui);
  ui.ShowWindow(ui.MainWindow);
}

void DrawTitleScreen(Ui& ui) { FillMainWindow(ui, kTitleScreen); }

void ShowCautionNotice(Ui& ui) { FillMainWindow(ui, kCautionNotice); }

}  // namespace qz
