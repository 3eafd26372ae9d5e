// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/main_screen.h"

namespace qz {

namespace {

// Holds the two pages of the main window, each a list of numbered lines, and hands them to the
// window functions. OpenMainScreen opens the window with the title on it; the two functions after
// it change the page.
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

}  // namespace

void OpenMainScreen(Ui& ui) { OpenMainWindow(ui, kTitleScreen); }

void DrawTitleScreen(Ui& ui) { ShowMainWindowPage(ui, kTitleScreen); }

void ShowCautionNotice(Ui& ui) { ShowMainWindowPage(ui, kCautionNotice); }

// The order gives the pages their roles: first the one for the run, then the one that follows it.
MainWindowPages SelfTestPages() { return {kCautionNotice, kTitleScreen}; }

}  // namespace qz
