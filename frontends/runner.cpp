// SPDX-License-Identifier: GPL-2.0-or-later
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

// The large "OK" figure: lines 6 to 8 mirror lines 4 to 2.
constexpr const char* kOkFigure[8] = {
    "                                 \n",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB      \xDB\xDB\xDB \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB    \xDB\xDB\xDB   \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB  \xDB\xDB\xDB     \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB\xDB       \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB  \xDB\xDB\xDB     \n",
    "      \xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB    \xDB\xDB\xDB   \n",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB      \xDB\xDB\xDB \n",
};

// The single run on the screen: captions and results in SelfTestWindow,
// the OK box after a pass, a key wait after a failure.
class SingleRunScreen : public SelfTestFrontEnd {
 public:
  SingleRunScreen(const MenuSelfTest& menu, Window w) : menu_(menu), ui_(menu.ui), w_(w) {}

  void StepStarted(uint32_t, int step) override { ui_.WindowPuts(w_, SelfTestSequence[step - 1].caption); }
  void StepEnded(const StepEnd& end) override {
    if (end.outcome == StepOutcome::Void) {
      ReportTimingDisturbed(ui_, w_);
      return;
    }
    if (end.outcome == StepOutcome::Lost) {
      ReportBoxLost(ui_, w_);
      return;
    }
    std::string text = StepResultText(end, menu_.settings.QuietFailure);
    if (end.outcome != StepOutcome::Ok || end.step < kSelfTestSteps) text += '\n';
    ui_.WindowPuts(w_, text.c_str());
  }
  // Before the tone after the last step: the whole window turns blue on magenta.
  void PassEnded(uint32_t, StepOutcome outcome) override {
    if (outcome == StepOutcome::Ok) ui_.SetWindowColors(w_, kAllElements, color::Magenta, color::Blue, 0);
  }
  void HoldResult(const RunEnd& end) override {
    if (end.outcome == RunOutcome::Pass) {
      ShowOkBox(ui_, menu_.engine.link());
      return;
    }
    // What the failing step read, where the OK box would have opened, until the key.
    Window evidence = end.outcome == RunOutcome::Fail ? OpenEvidenceWindow(ui_, end.failed) : nullptr;
    ui_.ReadConsoleKey();
    if (evidence != nullptr) ui_.CloseWindow(evidence);
  }

 private:
  const MenuSelfTest& menu_;
  Ui& ui_;
  Window w_;
};

}  // namespace

void ShowOkBox(Ui& ui, Link& link) {
  // Without memory for the box the tones and the wait come all the same.
  Window b = ui.OpenWindow(39, 1, 11, 40);
  if (b != nullptr) {
    ui.StyleDialogWindow(b, 1, " Message Box ! ");
    ui.ShowWindow(b);
    for (const char* line : kOkFigure) ui.WindowPuts(b, line);
  }
  link.PlayTone(4000);
  link.PlayTone(8000);
  link.PlayTone(10000);
  // Stays up for at most 10 cycles; a key is noticed at the end of its cycle.
  WaitForKeyCycles(ui, link, 10);
  if (b != nullptr) ui.CloseWindow(b);
}

void RunSelfTest(const MenuSelfTest& menu) {
  Ui& ui = menu.ui;
  SelfTestWindows windows = OpenSelfTestWindows(ui, menu.pages.whileTesting);
  Window w = windows.test;
  if (w == nullptr) return;  // no memory for the windows: no run
  ui.WindowPuts(w, "\n");
  ui.WindowPuts(w, " Press ESC key to cancel or press\n");
  ui.WindowPuts(w, " any key to start test.\n\n");

  if (ui.ReadConsoleKey() == KeyEsc) {
    menu.engine.link().ResetProgrammer();
  } else {
    // The key its last line asks for has been pressed; the OK box opens in its place.
    CloseVoltageWindow(ui, windows);
    SingleRunScreen screen(menu, w);
    RunOnScreen(menu, SelfTestMode::Single, screen);  // ends with the closing reset
  }

  CloseSelfTestWindows(ui, windows);
  ShowMainWindowPage(ui, menu.pages.afterwards);
}

}  // namespace qz
