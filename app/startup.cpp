// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/startup.h"

#include <algorithm>
#include <string>

#include "app/main_screen.h"
#include "app/menu_items.h"
#include "app/menu_table.h"
#include "app/program.h"
#include "platform/host/host.h"
#include "platform/host/signals.h"
#include "platform/host/words.h"
#include "platform/ports/port_io.h"
#include "selftest/engine.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace qz {

namespace {

// The notice of a machine too fast to calibrate; the program ends with 1.
int TooFastExit(Ui& ui) {
  ui.ClearScreen();
  ui.SetCursor(0, 8);
  ui.ConsoleWrite("Cation:\n\n");
  ui.ConsoleWrite("        PC execution speed is too fast., \n");
  ui.ConsoleWrite("        slow down it, and repeat the software.\a\n\n");
  return 1;
}

// Where the probe prompt leaves the cursor: after its last line.
constexpr int kPromptEndCol = 32;
constexpr int kPromptEndRow = 13;
constexpr size_t kNoteIndent = 3;
constexpr size_t kNoteWidth = 76;

// The text as lines of at most kNoteWidth characters, broken at blanks, each
// indented like the prompt's lines and preceded by a line end.
std::string IndentedLines(const std::string& text) {
  std::string out;
  for (const std::string& line : WrapWords(text, kNoteWidth)) out += '\n' + std::string(kNoteIndent, ' ') + line;
  return out;
}

// Below the prompt, when the backend knows why nothing can answer at the
// port: the address, the device and the cause. The prompt keeps its cursor.
void ShowWhyNoAnswer(Ui& ui, Link& link) {
  const std::string why = link.port().WhyNoAnswer(link.PortBase);
  if (why.empty()) return;
  std::string note = "\n";
  note += IndentedLines(why + ". QZCHECK_PORT=sim tries the program without hardware.");
  ui.ConsoleWrite(note.c_str());
  ui.SetCursor(kPromptEndCol, kPromptEndRow);
}

// True when Q was pressed: the program ends with 0.
bool ProbePrompt(Ui& ui, Link& link) {
  ui.ClearScreen();
  ui.SetCursor(0, 10);
  ui.ConsoleWrite("Error Identification on hardware!\n\n");
  ui.ConsoleWrite("   Press <Q> to Quit\n");
  ui.ConsoleWrite("   or press <CR> to continue ...");
  ShowWhyNoAnswer(ui, link);
  for (;;) {
    const int key = ui.ReadConsoleKey();
    if (key == 'Q' || key == 'q') {
      ui.ConsoleWrite("\n\n");
      link.IdlePort();
      return true;
    }
    if (key == 13 || key == 10) return false;
  }
}

}  // namespace

PortStartup StartupAtPort(Program& program) {
  Link& link = program.link;
  link.ActivatePort();
  link.ResetProgrammer();
  if (link.CalibrateDelays() != 0) return PortStartup::TooFast;
  if (!link.ProbeProgrammer()) return PortStartup::NoAnswer;
  program.ProgrammerPresent = 1;
  return PortStartup::Ready;
}

std::optional<int> StartupBeforeMainScreen(Program& program) {
  Ui& ui = *program.ui;
  ui.ClearScreen();
  switch (StartupAtPort(program)) {
    case PortStartup::TooFast:
      return TooFastExit(ui);
    case PortStartup::NoAnswer:
      if (ProbePrompt(ui, program.link)) return 0;
      return std::nullopt;
    case PortStartup::Ready:
      return std::nullopt;
  }
  return std::nullopt;
}

int StartupOnScreen(Program& program) {
  if (const std::optional<int> status = StartupBeforeMainScreen(program)) return *status;
  OpenMainScreen(*program.ui);
  return RunMenuBar(*program.ui, kMenuBarTitle, ProgramMenuTable(program));
}

void EndProgramOnSignal(Program& program, int sig) {
  Link& link = program.link;
  if (link.PortActive()) {
    link.ResetProgrammer();
    link.IdlePort();
  }
  // The box is reset: the records and the trace have their short time from here.
  LimitWriters();
  program.engine.EndRunOnSignal(sig);
  // Signal 0: a writer that could not keep up ended the run, which says which.
  if (sig == 0) {
    const char* why = EndAtRestReason();
    program.host.process.ReportFailureAtExit(std::string("qzcheck: ") +
                                             (why != nullptr ? why : "a writer fell behind"));
    program.host.process.Exit(2);
  }
  program.host.process.Exit(128 + sig);
}

}  // namespace qz
