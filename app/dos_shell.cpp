// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/main_screen.h"
#include "app/program.h"
#include "platform/host/host.h"
#include "ui/ui.h"

namespace qz {

namespace {

// The command interpreter: "COMSPEC", else the user's "SHELL", else /bin/sh.
// An empty value names no program and counts as unset.
std::string InterpreterPath(Environment& env) {
  // The order decides: with COMSPEC set but empty and SHELL set to /bin/bash, the loop passes over
  // the first and returns /bin/bash.
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const std::optional<std::string> value = env.Get(name);
    if (value && !value->empty()) return *value;
  }
  return "/bin/sh";
}

void ReportNotFound(Ui& ui, const std::string& path) {
  // The fixed words take 19 characters and the end mark one, so a path of up to 300 fits; with a
  // longer one snprintf cuts the end of the message.
  char text[320];
  std::snprintf(text, sizeof text, "\n %s can not be found", path.c_str());
  ui.ConsoleWrite(text);
}

}  // namespace

CommandResult RunDosShell(Program& program) {
  Ui& ui = *program.ui;
  ui.HideWindow(ui.MainWindow);
  // In DOS prompt codes $P is the current path and $G is '>', so the root of C: shows as C:\>>.
  program.host.env.Set("PROMPT", "$P$G$G");
  const std::string path = InterpreterPath(program.host.env);
  ui.ClearScreen();
  ui.ConsoleWrite("Type EXIT to return to diagnostic program !\n");

  const LaunchResult result = program.host.launcher->Run(path);
  if (result != LaunchResult::Ran) {
    if (result == LaunchResult::NotFound) {
      ReportNotFound(ui, path);
      ui.ConsoleWrite("\n Press any key to return...");
    } else if (result == LaunchResult::NoMemory) {
      ui.ConsoleWrite("\n Not enough memory to execute DOS shell");
      ui.ConsoleWrite("\n Press any key to return...");
    }
    // Holds the message until a key is pressed, since ClearScreen below wipes it.
    ui.ReadKey();
  }

  ui.ClearScreen();
  ui.SetCursor(0, 50);
  ui.ShowWindow(ui.MainWindow);
  return CommandResult{};
}

}  // namespace qz
