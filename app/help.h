// SPDX-License-Identifier: GPL-2.0-or-later
// The five help pages of the Help menu.
#pragma once

namespace qz {

class Ui;

// Shows one page: a title and a null-ended list of texts; returns on a key.
void ShowHelpPage(Ui& ui, const char* title, const char* const* texts);

void HelpIntroduction(Ui& ui);
void HelpGettingStarted(Ui& ui);
void HelpDiagnostic(Ui& ui);
void HelpIoPortConfiguration(Ui& ui);
void HelpDosShellAndQuit(Ui& ui);

}  // namespace qz
