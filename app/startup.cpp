#include "app/startup.h"

#include <algorithm>
#include <string>

#include "app/command_line.h"
#include "app/menu_table.h"
#include "app/port_setting.h"
#include "app/state.h"
#include "link/delays.h"
#include "link/port_link.h"
#include "link/probe.h"
#include "link/registers.h"
#include "platform/host.h"
#include "platform/port_io.h"
#include "platform/services.h"
#include "selftest/engine.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/menu_items.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace qz {

namespace {

void TooFastExit() {
  ClearScreen();
  SetCursor(0, 8);
  ConsoleWrite("Cation:\n\n");
  ConsoleWrite("        PC execution speed is too fast., \n");
  ConsoleWrite("        slow down it, and repeat the software.\a\n\n");
  Sys().process->Exit(1);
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
  size_t lineLength = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = std::min(text.find(' ', i), text.size());
    const size_t length = end - i;
    if (lineLength == 0 || lineLength + 1 + length > kNoteWidth) {
      out += '\n';
      out.append(kNoteIndent, ' ');
      lineLength = 0;
    } else {
      out += ' ';
      ++lineLength;
    }
    out.append(text, i, length);
    lineLength += length;
    i = end + 1;
  }
  return out;
}

// Below the prompt, when the backend knows why nothing can answer at the
// port: the address, the device and the cause. The prompt keeps its cursor.
void ShowWhyNoAnswer() {
  const std::string why = Sys().port->WhyNoAnswer(PortBase);
  if (why.empty()) return;
  std::string note = "\n";
  note += IndentedLines(why + ". QZCHECK_PORT=sim tries the program without hardware.");
  ConsoleWrite(note.c_str());
  SetCursor(kPromptEndCol, kPromptEndRow);
}

void ProbePrompt() {
  ClearScreen();
  SetCursor(0, 10);
  ConsoleWrite("Error Identification on hardware!\n\n");
  ConsoleWrite("   Press <Q> to Quit\n");
  ConsoleWrite("   or press <CR> to continue ...");
  ShowWhyNoAnswer();
  for (;;) {
    const int key = ReadConsoleKey();
    if (key == 'Q' || key == 'q') {
      ConsoleWrite("\n\n");
      IdlePort();
      Sys().process->Exit(0);
      return;
    }
    if (key == 13 || key == 10) return;
  }
}

}  // namespace

void TakeOptions(int argc, const char* const* argv) {
  const DosOptions dos = ReadDosOptions(argc, argv);
  if (dos.mono) MonoDisplay = 1;
  if (dos.quiet) QuietFailure = 1;
}

void StartupChoosePort(std::optional<uint16_t> portIndex) {
  if (portIndex) {
    PortIndex = *portIndex;
  } else {
    ReadPortSetting();
  }
  PortBase = PortTable[PortIndex];
}

void StartupTakeSettings(int argc, const char* const* argv) {
  TakeOptions(argc, argv);
  StartupChoosePort(std::nullopt);
}

PortStartup StartupAtPort() {
  ActivatePort();
  ResetProgrammer();
  if (CalibrateDelays() != 0) return PortStartup::TooFast;
  if (!ProbeProgrammer()) return PortStartup::NoAnswer;
  ProgrammerPresent = 1;
  return PortStartup::Ready;
}

void StartupBeforeMainScreen() {
  ClearScreen();
  switch (StartupAtPort()) {
    case PortStartup::TooFast:
      TooFastExit();
      return;
    case PortStartup::NoAnswer:
      ProbePrompt();
      return;
    case PortStartup::Ready:
      return;
  }
}

void StartupOnScreen() {
  StartupBeforeMainScreen();
  OpenMainScreen();
  RunMenuBar(kMenuBarTitle, MenuTable);
}

void EndProgramOnSignal(int sig) {
  if (PortActive()) {
    ResetProgrammer();
    IdlePort();
  }
  EndSelfTestRunOnSignal(sig);
  Sys().process->Exit(128 + sig);
}

}  // namespace qz
