#include <cstdio>
#include <optional>
#include <string>

#include "app/commands.h"
#include "platform/host.h"
#include "platform/services.h"
#include "ui/main_screen.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace qz {

namespace {

// The command interpreter: "COMSPEC", else the user's "SHELL", else /bin/sh.
// An empty value names no program and counts as unset.
std::string InterpreterPath() {
  Environment& env = *Sys().env;
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const std::optional<std::string> value = env.Get(name);
    if (value && !value->empty()) return *value;
  }
  return "/bin/sh";
}

void ReportNotFound(const std::string& path) {
  char text[320];
  std::snprintf(text, sizeof text, "\n %s can not be found", path.c_str());
  ConsoleWrite(text);
}

}  // namespace

void RunDosShell() {
  HideWindow(MainWindow);
  Sys().env->Set("PROMPT", "$P$G$G");
  const std::string path = InterpreterPath();
  ClearScreen();
  ConsoleWrite("Type EXIT to return to diagnostic program !\n");

  const LaunchResult result = Sys().launcher->Run(path);
  if (result != LaunchResult::Ran) {
    if (result == LaunchResult::NotFound) {
      ReportNotFound(path);
      ConsoleWrite("\n Press any key to return...");
    } else if (result == LaunchResult::NoMemory) {
      ConsoleWrite("\n Not enough memory to execute DOS shell");
      ConsoleWrite("\n Press any key to return...");
    }
    ReadKey();
  }

  ClearScreen();
  SetCursor(0, 50);
  ShowWindow(MainWindow);
}

}  // namespace qz
