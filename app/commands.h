// The commands of the Function menu owned by the application shell.
#pragma once

namespace qz {

void ChangeIoBaseAddress();
void RunDosShell();
void QuitProgram();

}  // namespace qz
