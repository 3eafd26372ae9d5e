// The five help pages of the Help menu.
#pragma once

namespace qz {

// Shows one page: a title and a null-ended list of texts; returns on a key.
void ShowHelpPage(const char* title, const char* const* texts);

void HelpIntroduction();
void HelpGettingStarted();
void HelpDiagnostic();
void HelpIoPortConfiguration();
void HelpDosShellAndQuit();

}  // namespace qz
