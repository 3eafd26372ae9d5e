// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>

#include "frontends/evidence_window.h"
#include "frontends/screen_runs.h"
#include "link/link.h"
#include "selftest/engine.h"
#include "selftest/selftest.h"
#include "selftest/sequence.h"
#include "selftest/watched_step.h"
#include "ui/main_window.h"
#include "ui/ui.h"

namespace qz {

namespace {

// The loop on the screen: each pass opens its own windows with the prompt
// and the counter, and closes them once it has passed; the end wait keeps
// the last picture up. A pass without memory for its windows runs unseen
// (a null handle would stand for the newest window).
// The end wait of a loop that was stopped or passed: about three minutes.
constexpr int kEndWaitCycles = 160;

class LoopScreen : public SelfTestFrontEnd {
 public:
  LoopScreen(Ui& ui, Link& link, MainWindowPages pages) : ui_(ui), link_(link), pages_(pages) {}
  bool KeyWaiting() override { return ui_.KeyWaiting(); }

  void PassStarted(uint32_t pass) override {
    windows_ = OpenSelfTestWindows(ui_, pages_.whileTesting);
    open_ = windows_.test != nullptr;
    if (!open_) return;
    ui_.WindowPuts(windows_.test, " Press ESC key to cancel or press\n");
    ui_.WindowPuts(windows_.test, " any key to start test.\n\n");
    if (pass > 1) PrintPassCounter(ui_, windows_.test, pass - 1);
  }
  void StepStarted(uint32_t, int step) override {
    if (open_) ui_.WindowPuts(windows_.test, SelfTestSequence[step - 1].caption);
  }
  // The same text with or without /D.
  void StepEnded(const StepEnd& end) override {
    if (!open_) return;
    if (end.outcome == StepOutcome::Void) {
      ReportTimingDisturbed(ui_, windows_.test);
    } else if (end.outcome == StepOutcome::Lost) {
      ReportBoxLost(ui_, windows_.test);
    } else {
      ui_.WindowPuts(windows_.test, (StepResultText(end) + "\n").c_str());
    }
  }
  void PassEnded(uint32_t pass, StepOutcome outcome) override {
    if (open_ && outcome == StepOutcome::Ok) PrintPassCounter(ui_, windows_.test, pass);
  }
  void AfterPassTone() override {
    if (open_) ui_.SetWindowColors(windows_.test, kAllElements, color::Magenta, color::Blue, 0);
  }
  void AfterPassReset() override { Close(); }
  // The key that stopped the loop is still waiting: it ends the first cycle.
  // A failing (or void, or lost) pass is kept up until a key, however long that takes:
  // an overnight burn-in that failed must still show it in the morning.
  // A failing pass shows what its step read in place of VoltageWindow.
  void HoldResult(const RunEnd& end) override {
    const bool failed =
        end.outcome == RunOutcome::Fail || end.outcome == RunOutcome::Void || end.outcome == RunOutcome::Lost;
    Window evidence = nullptr;
    if (open_ && end.outcome == RunOutcome::Fail) {
      CloseVoltageWindow(ui_, windows_);
      evidence = OpenEvidenceWindow(ui_, end.failed);
    }
    WaitForKeyCycles(ui_, link_, failed ? kNoCycleLimit : kEndWaitCycles);
    if (evidence != nullptr) ui_.CloseWindow(evidence);
  }

  void Close() {
    if (!open_) return;
    CloseSelfTestWindows(ui_, windows_);
    open_ = false;
  }

 private:
  Ui& ui_;
  Link& link_;
  MainWindowPages pages_;
  SelfTestWindows windows_;
  bool open_ = false;
};

}  // namespace

void RunSelfTestLoop(const MenuSelfTest& menu) {
  Ui& ui = menu.ui;
  LoopScreen screen(menu.ui, menu.engine.link(), menu.pages);
  RunOnScreen(menu, SelfTestMode::Loop, screen);  // ends with the closing reset
  screen.Close();
  ShowMainWindowPage(ui, menu.pages.afterwards);
}

}  // namespace qz
