#include "app/menu_table.h"

#include "app/commands.h"
#include "selftest/selftest.h"
#include "ui/help.h"
#include "ui/menu.h"
#include "ui/menu_items.h"

namespace qz {

namespace {

constexpr Command kFunctionCommands[] = {
    RunSelfTest, RunSelfTestLoop, ChangeIoBaseAddress, RunDosShell, QuitProgram, nullptr,
};

constexpr Command kHelpCommands[] = {
    HelpIntroduction, HelpGettingStarted, HelpDiagnostic, HelpIoPortConfiguration, HelpDosShellAndQuit, nullptr,
};

}  // namespace

const MenuEntry MenuTable[] = {
    {FunctionMenuTitle, FunctionMenuKey, FunctionItems, FunctionItemKeys, kFunctionCommands},
    {HelpMenuTitle, HelpMenuKey, HelpItems, HelpItemKeys, kHelpCommands},
    {nullptr, 0, nullptr, nullptr, nullptr},
};

}  // namespace qz
