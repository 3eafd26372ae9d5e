// The background window with the title screen and the caution notice.
#pragma once

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;

extern Window MainWindow;

void OpenMainScreen();
void DrawTitleScreen();
void ShowCautionNotice();

}  // namespace qz
