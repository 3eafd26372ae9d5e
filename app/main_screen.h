// SPDX-License-Identifier: GPL-2.0-or-later
// The program's background: the title screen and the caution notice in the
// main window.
#pragma once
#include "frontends/screen_runs.h"
#include "ui/main_window.h"

namespace qz {

class Ui;

void OpenMainScreen(Ui& ui);
void DrawTitleScreen(Ui& ui);
void ShowCautionNotice(Ui& ui);
// The caution notice while a self-test's windows are up, the title after.
MainWindowPages SelfTestPages();

}  // namespace qz
