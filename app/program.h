// SPDX-License-Identifier: GPL-2.0-or-later
// The program: the link to the programmer, the self-test engine on it, the
// full screen's ui (none without the screen), the host services its commands
// use, the run's settings, the presence of the box, the report of --report
// and the observers of the self-test runs.
#pragma once
#include <cstdint>
#include <vector>

#include "app/main_screen.h"
#include "frontends/screen_runs.h"
#include "link/link.h"
#include "platform/ports/printer_ports.h"
#include "report/report.h"
#include "selftest/engine.h"
#include "selftest/run_settings.h"
#include "selftest/sequence.h"

namespace qz {

class Environment;
class Launcher;
class Process;
class SettingFiles;
class Ui;

// PortIndex 0, 1, 2 selects 0x3BC (LPT1), 0x378 (LPT2), 0x278 (LPT3).
inline constexpr const auto& PortTable = kPrinterPortBases;

// The host services of the commands; main wires the real ones, tests doubles.
struct HostServices {
  Environment& env;              // environment variables (the DOS shell's)
  SettingFiles& files;           // QZCHECK.dat and access.dat in the current directory
  Process& process;              // lines to report once the screen is restored
  Launcher* launcher = nullptr;  // the command interpreter of the DOS shell; full screen only
};

class Program {
 public:
  Program(Link& link, const HostServices& host) : link(link), engine(link), host(host) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Link& link;
  SelfTestEngine engine;
  HostServices host;
  Ui* ui = nullptr;  // the full screen's windows and keyboard; null without the screen

  RunSettings settings;            // the run's settings; PortIndex changes with the port dialog
  uint16_t ProgrammerPresent = 0;  // 1 when the last presence probe matched
  RunReport* report = nullptr;     // the report of --report, also among the observers; null: none
  // Told every event of every self-test run, the menu's and the one without
  // the screen, in order, before the front end.
  std::vector<SelfTestEvents*> observers;

  // What the menu's self-test runs take.
  MenuSelfTest MenuRun() {
    return MenuSelfTest{engine, *ui, settings, observers, SelfTestPages(), ProgrammerPresent == 1};
  }
};

}  // namespace qz
