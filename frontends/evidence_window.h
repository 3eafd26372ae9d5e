// SPDX-License-Identifier: GPL-2.0-or-later
// The window that shows, on the screen, what a failing step read: the
// register, the value expected and the value read, the suspect pins and the
// socket turned on its side. It opens where the OK box opens after a pass
// (column 39, row 1, 11 rows by 40 columns), so that the self-test window
// keeps its lines as they are.
#pragma once
#include <string>
#include <vector>

#include "selftest/engine.h"

namespace qz {

struct WindowRecord;
using Window = WindowRecord*;
class Ui;

// The interior lines of the window (at most 8 of 38 characters), for the
// step that failed.
std::vector<std::string> EvidenceWindowLines(const StepEnd& failed);

// Opens and shows the window for the step that failed; null without memory for it.
Window OpenEvidenceWindow(Ui& ui, const StepEnd& failed);

}  // namespace qz
