// SPDX-License-Identifier: GPL-2.0-or-later
// The program on the real platform: the answers that need no session
// (--help, --version, --list-ports, --summary), the host services a session
// is opened on, and the two front ends on the real terminal, speaker and
// process. main takes these in turn; each front end ends the process.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/session.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/posix_host.h"
#include "platform/host/run_priority.h"
#include "platform/host/wall_clock.h"

namespace qz {

// The line on standard error ("qzcheck: " put in front unless it is there);
// gives 2, the status of a refusal.
int FailWith(const std::string& line);

// The status of a command line that is answered at once, with nothing
// opened: help, version, the port list and the summary. Nothing for a run.
std::optional<int> AnswerAtOnce(const CommandLine& line);

// Whether the full screen can run here: stdin and stdout a terminal that can
// place the cursor. Empty, or the line that says why not.
std::string CheckFullScreenTerminal();

// The real host services, and the scheduling priority raised for the runs
// (silent when no better one is allowed; the report says what was had),
// before the writers' threads start, which take it too.
class RealPlatform {
 public:
  RealPlatform();
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  // The session of the command line on these services and the backend table;
  // nothing, with the lines that say why, when it cannot be opened.
  std::unique_ptr<Session> Open(const CommandLine& line, std::vector<std::string>* errors);

  // The self-test (or, for --probe, the probe) without the screen, then the
  // exit with its status.
  [[noreturn]] void RunWithoutScreen(Session& session, CommandLine::Mode mode);
  // The full screen and its start-up, then the exit with the menu bar's
  // status; 2, with the line that says why, when the terminal cannot be opened.
  int RunFullScreen(Session& session);

 private:
  PosixEnvironment env_;
  PosixSettingFiles files_;
  MonotonicClock clock_;
  SystemWallClock wallClock_;
  SchedulingCalls scheduling_;
  RunPriority priority_;
};

}  // namespace qz
