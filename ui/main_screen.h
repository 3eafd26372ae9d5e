// SPDX-License-Identifier: GPL-2.0-or-later
// The background window with the title screen and the caution notice.
#pragma once

namespace qz {

class Ui;

void OpenMainScreen(Ui& ui);
void DrawTitleScreen(Ui& ui);
void ShowCautionNotice(Ui& ui);

}  // namespace qz
