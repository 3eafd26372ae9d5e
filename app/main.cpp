// SPDX-License-Identifier: GPL-2.0-or-later
// The program: /dev/null on a standard stream that is closed, the command
// line (--help, --version, --list-ports and --summary answer and end here,
// as does a bad option, with no terminal needed), the station (--station),
// for the full screen a check
// that stdin and stdout are a terminal that can place the cursor, then the
// real platform (its priority raised, shared with the writers' threads), the
// session opened on it (the settings, the backend QZCHECK_PORT chooses, the
// report's file, the trace, the port behind the gate, the report's writer),
// and the self-test without the screen or the full screen, each of which
// starts the session and ends the process with its status.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/real_platform.h"
#include "app/session.h"
#include "app/station.h"
#include "platform/host/posix_host.h"

int main(int argc, char** argv) {
  using namespace qz;
  OpenMissingStandardStreams();
  std::string error;
  const std::optional<CommandLine> line = ParseCommandLine(argc, argv, &error);
  if (!line) return FailWith(error);
  if (const std::optional<int> status = AnswerAtOnce(*line)) return *status;
  // The station opens no port of its own: each box's self-test is a process of its own.
  if (line->mode == CommandLine::Mode::Station) return RunStation(*line);
  const bool withoutScreen = RunsWithoutScreen(line->mode);
  if (std::string why = withoutScreen ? "" : CheckFullScreenTerminal(); !why.empty()) return FailWith(why);

  RealPlatform platform;
  std::vector<std::string> errors;
  const std::unique_ptr<Session> session = platform.Open(*line, &errors);
  if (!session) {
    for (const std::string& e : errors) FailWith(e);
    return 2;
  }
  if (withoutScreen) platform.RunWithoutScreen(*session, line->mode);
  return platform.RunFullScreen(*session);
}
