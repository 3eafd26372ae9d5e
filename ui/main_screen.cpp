#include "ui/main_screen.h"

#include <cstddef>

#include "ui/screen.h"
#include "ui/text.h"
#include "ui/window.h"

namespace qz {

namespace {

struct PlacedText {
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
void FillMainWindow(const PlacedText (&texts)[N]) {
  ClearWindow(MainWindow);
  for (const PlacedText& t : texts) {
    WindowGoto(MainWindow, 0, t.row);
    WindowPuts(MainWindow, t.text);
  }
  SetCursor(50, 50);
}

}  // namespace

void OpenMainScreen() {
  ClearScreen();
  SetCursor(0, 50);
  MainWindow = OpenWindow(0, 13, 11, 80);
  StylePageWindow(MainWindow, nullptr);
  DrawTitleScreen();
  ShowWindow(MainWindow);
}

void DrawTitleScreen() { FillMainWindow(kTitleScreen); }

void ShowCautionNotice() { FillMainWindow(kCautionNotice); }

}  // namespace qz
