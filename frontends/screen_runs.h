// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test on the screen: the menu's two commands, and what their
// runners share: the windows of a run, the key waits and the run itself.
#pragma once
#include <cstdint>
#include <vector>

#include "selftest/engine.h"
#include "selftest/run_settings.h"
#include "ui/main_window.h"

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;

class Link;
class Ui;

// What the runners show in the background window (MainWindow): one page
// while their windows are up, the other once they are closed.
struct MainWindowPages {
  MainWindowPage whileTesting;
  MainWindowPage afterwards;
};

// What the menu's self-test runs take from the program: the engine, the
// settings ("/D" is QuietFailure) and the observers every run tells.
struct MenuSelfTest {
  SelfTestEngine& engine;
  Ui& ui;
  const RunSettings& settings;
  const std::vector<SelfTestEvents*>& observers;  // told every event of every run, before the screen
  MainWindowPages pages;                          // the background's texts during and after a run
  // The box passed the last presence probe (ProgrammerPresent): its failing
  // steps are confirmed by the probe (SelfTestRun::confirmFailures).
  bool boxIdentified = false;
};

struct SelfTestWindows {
  Window test = nullptr;     // SelfTestWindow
  Window voltage = nullptr;  // VoltageWindow, the measuring points
};

// Opens SelfTestWindow and VoltageWindow, shows both and puts the page (the
// caution notice) into MainWindow; without memory for them, neither (both null).
SelfTestWindows OpenSelfTestWindows(Ui& ui, MainWindowPage whileTesting);
// Closes VoltageWindow (unless it is closed already), then SelfTestWindow.
void CloseSelfTestWindows(Ui& ui, SelfTestWindows& windows);
// Closes VoltageWindow alone, leaving SelfTestWindow open.
void CloseVoltageWindow(Ui& ui, SelfTestWindows& windows);

// The loop's counter line; the count is unsigned 32-bit, so that a burn-in
// of any length never shows a negative or wrapped number.
void PrintPassCounter(Ui& ui, Window w, uint32_t passes);

// Up to `cycles` cycles of 20 DelayLong (kNoCycleLimit: as many as it
// takes), each followed by a look for a key; a key found is read and ends
// the wait.
inline constexpr int kNoCycleLimit = -1;
void WaitForKeyCycles(Ui& ui, Link& link, int cycles);

// A run of the sequence from the menu, shown by `screen`: failure tones as
// option "/D" has them, every event also to the menu's report, if any.
RunEnd RunOnScreen(const MenuSelfTest& menu, SelfTestMode mode, SelfTestFrontEnd& screen);

// The menu's two self-test commands, and the OK box of a passing single run.
void RunSelfTest(const MenuSelfTest& menu);
void RunSelfTestLoop(const MenuSelfTest& menu);
void ShowOkBox(Ui& ui, Link& link);

// Ends the caption's line of a disturbed step with "VOID" and says, on the
// next line, that the test must be run again.
void ReportTimingDisturbed(Ui& ui, Window w);
// Ends the caption's line of a step whose box stopped answering with "LOST"
// and says, on the next line, what to look at: no pin is to blame.
void ReportBoxLost(Ui& ui, Window w);

}  // namespace qz
