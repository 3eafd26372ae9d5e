// SPDX-License-Identifier: GPL-2.0-or-later
// The program's session built as main builds it (OpenSession, Start), on the
// platform doubles: the settings from the arguments, the backend from the
// program's table by QZCHECK_PORT, the port the test's (`port` unless the
// test gives another, or none: the backend opens its own, the simulator
// say), the trace the recorder, the ui on the video memory and keys.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/port_backends.h"
#include "app/session.h"
#include "tests/support/fakes.h"
#include "ui/ui.h"

namespace qz::test {

class SessionFixture : public PlatformFixture {
 public:
  SessionFixture() { host.port = &port; }

  Ui ui{video, keys};
  SessionHost host{.env = env,
                   .files = files,
                   .clock = clock,
                   .wallClock = wallClock,
                   .shareScheduling = nullptr,
                   .atWaitEnd = nullptr,
                   .duringWaits = nullptr,
                   .trace = &trace};
  std::unique_ptr<Session> session;
  std::vector<std::string> errors;  // why the last session could not be opened

  // Parses the arguments (argument 0 first), opens the session and starts
  // it, with the ui unless --self-test is among them. False, with the
  // errors, when the line is refused or the session cannot be opened.
  bool Open(const std::vector<std::string>& args) {
    session.reset();
    errors.clear();
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &error);
    if (!line) {
      errors.push_back(error);
      return false;
    }
    session = OpenSession(*line, ProgramPortBackends(), host, &errors);
    if (!session) return false;
    const bool screen = !RunsWithoutScreen(line->mode);
    session->Start(process, speaker, screen ? &ui : nullptr, screen ? &launcher : nullptr);
    return true;
  }

  // The session drives host.port (or its backend's own), never the fixture's gate.
  void UsePort(PortIo& inner) = delete;

  Program& program() { return session->program(); }
  Link& link() { return session->link(); }
};

}  // namespace qz::test
