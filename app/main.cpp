// SPDX-License-Identifier: GPL-2.0-or-later
// Wires the real platform pieces into a session and runs it. The order:
// /dev/null on a standard stream that is closed, environment and setting
// files, the command line (--help, --version, --list-ports and --summary
// answer and end here, as does a bad option, with no terminal needed), for
// the full screen a check that stdin and stdout are a terminal that can place
// the cursor, the clock and the scheduling priority (raised here, shared with
// the writers' threads, dropped for the DOS shell and at the exit), then the
// session (OpenSession: the settings, the backend QZCHECK_PORT chooses, the
// report's file, the trace, the port behind the gate, the report's writer).
// The self-test without the screen then takes standard output (nothing with
// --report=-, whose records take it) and error, the process with the signal
// handlers and the speaker, starts the session and runs. The full screen
// takes the terminal and its video memory, the process with the signal
// handlers, then speaker (the terminal bell when none opens), keyboard and
// launcher, starts the session; last the full screen and start-up. Only main
// ends the process: with the status the run or the menu bar gives.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/list_ports.h"
#include "app/port_backends.h"
#include "app/session.h"
#include "app/startup.h"
#include "app/summary_command.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/pc_speaker.h"
#include "platform/host/posix_host.h"
#include "platform/host/run_priority.h"
#include "platform/host/signals.h"
#include "platform/host/wall_clock.h"
#include "platform/ports/parport_list.h"
#include "platform/ports/usb_printers.h"
#include "platform/terminal/bell_speaker.h"
#include "platform/terminal/output_stream.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/video.h"
#include "ui/ui.h"

namespace {

int Fail(const std::string& line) {
  const bool named = line.rfind("qzcheck:", 0) == 0;
  std::fprintf(stderr, "%s%s\n", named ? "" : "qzcheck: ", line.c_str());
  return 2;
}

// Text for stdout and the status to end with; 2 when stdout cannot take it.
int Print(const std::string& text, int status) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    return Fail("cannot write to standard output: " + std::string(std::strerror(errno)));
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qz;
  OpenMissingStandardStreams();
  PosixEnvironment env;
  PosixSettingFiles files;

  std::string error;
  const std::optional<CommandLine> line = ParseCommandLine(argc, argv, &error);
  if (!line) return Fail(error);
  switch (line->mode) {
    case CommandLine::Mode::Help:
      return Print(HelpText(), 0);
    case CommandLine::Mode::Version:
      return Print(VersionText(), 0);
    case CommandLine::Mode::ListPorts: {
      const PortListing listing = ListPorts(ScanParports("", RealPpdevSys()), FindUsbPrinters(""));
      return Print(listing.text, listing.status);
    }
    case CommandLine::Mode::Summary: {
      SummaryIo io;
      io.out = [](std::string_view text, std::string* error) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
        *error = "cannot write to standard output: " + std::string(std::strerror(errno));
        return false;
      };
      io.error = [](const std::string& e) { Fail(e); };
      const int status = SummaryCommand(line->summaryFiles, {line->summaryFormat, line->summaryPage}, io);
      return Print("", status);
    }
    case CommandLine::Mode::SelfTest:
    case CommandLine::Mode::FullScreen:
      break;
  }
  const bool withoutScreen = line->mode == CommandLine::Mode::SelfTest;

  if (!withoutScreen) {
    if (std::string err = Terminal::CheckStandardStreams(); !err.empty()) return Fail(err);
    if (std::string err = Terminal::CheckCursorAddressing(); !err.empty()) return Fail(err);
  }

  MonotonicClock clock;
  SystemWallClock wallClock;
  // Silent when no better scheduling is allowed; the report says what was had.
  // Raised before the writers' threads start, which take it too: the run
  // waits for them.
  SchedulingCalls scheduling;
  RunPriority priority(scheduling);
  priority.Raise();
  SessionHost host{
      .env = env,
      .files = files,
      .clock = clock,
      .wallClock = wallClock,
      .shareScheduling = [&priority, &scheduling] { priority.ApplyTo(scheduling); },
      .priority = priority.Describe(),
      .sliceUs = priority.SliceMicroseconds(),
      .atWaitEnd = [&clock](std::function<void()> f) { clock.SetAtWaitEnd(std::move(f)); },
      // Without the screen the progress line keeps up with the time during the waits.
      .duringWaits = withoutScreen ? std::function<void(std::function<void()>)>(
                                         [&clock](std::function<void()> f) { clock.SetBeforeWait(std::move(f)); })
                                   : nullptr,
  };
  std::vector<std::string> errors;
  const std::unique_ptr<Session> session = OpenSession(*line, ProgramPortBackends(), host, &errors);
  if (!session) {
    for (const std::string& e : errors) Fail(e);
    return 2;
  }

  if (withoutScreen) {
    // With --report=- the records take standard output in place of the lines.
    FdOutputStream stdoutLines(STDOUT_FILENO);
    DiscardingOutputStream noLines;
    const bool recordsOnStdout = session->settings().reportPath == kReportToStandardOutput;
    OutputStream& out = recordsOnStdout ? static_cast<OutputStream&>(noLines) : stdoutLines;
    FdOutputStream err(STDERR_FILENO);
    PosixProcess process(nullptr, &priority);
    SetTerminationHandler(EndSessionOnSignal);
    InstallSignalHandlers();
    PcSpeaker speaker;
    session->Start(process, speaker);
    process.Exit(RunBatchSelfTest(*session, out, err));
  }

  VideoMemory video;
  Terminal terminal(video);
  if (std::string err = terminal.Open(); !err.empty()) return Fail(err);
  video.mode = terminal.VideoMode();

  PosixProcess process(&terminal, &priority);
  SetTerminationHandler(EndSessionOnSignal);
  InstallSignalHandlers();

  // Without a speaker the tones ring the terminal's bell.
  PcSpeaker speaker;
  BellSpeaker bell(video);
  Speaker& tones = speaker.kind() == PcSpeaker::Kind::Silent ? static_cast<Speaker&>(bell) : speaker;
  TerminalKeyboard keyboard(terminal);
  PosixLauncher launcher(terminal, &priority);
  clock.SetBeforeWait([&terminal] { terminal.Present(); });
  Ui ui(video, keyboard);
  session->Start(process, tones, &ui, &launcher);
  const uint16_t portBase = session->link().PortBase;  // the port start-up takes

  terminal.EnterFullScreen();
  const int status = StartupOnScreen(session->program());
  // A port that went away while the screen ran (a write to it failed): the
  // results from then on said nothing of the box, which is said once the
  // screen is restored.
  if (const std::string lost = session->link().port().WhyLost(portBase); !lost.empty()) {
    process.ReportFailureAtExit("qzcheck: " + lost + "; the results from there on say nothing about the box");
  }
  process.Exit(status);
}
