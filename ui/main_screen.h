// The background window with the title screen and the caution notice.
#pragma once

#include "ui/state.h"

namespace qz {

void OpenMainScreen();
void DrawTitleScreen();
void ShowCautionNotice();

}  // namespace qz
