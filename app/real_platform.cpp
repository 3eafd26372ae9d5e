// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/real_platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "app/batch.h"
#include "app/list_ports.h"
#include "app/port_backends.h"
#include "app/startup.h"
#include "app/summary_command.h"
#include "platform/host/pc_speaker.h"
#include "platform/host/signals.h"
#include "platform/ports/parport_list.h"
#include "platform/ports/usb_printers.h"
#include "platform/terminal/bell_speaker.h"
#include "platform/terminal/output_stream.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/video.h"
#include "ui/ui.h"

namespace qz {

namespace {

// Text for stdout and the status to end with; 2 when stdout cannot take it.
int Print(const std::string& text, int status) {
  // stdout is buffered, so a full disk may show only at the flush; both calls are checked.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    return FailWith("cannot write to standard output: " + std::string(std::strerror(errno)));
  }
  return status;
}

}  // namespace

// Returns the status 2, so a caller can report and end in one statement. A line that already
// starts with the program's name does not get it twice.
int FailWith(const std::string& line) {
  const bool named = line.rfind("qzcheck:", 0) == 0;
  std::fprintf(stderr, "%s%s\n", named ? "" : "qzcheck: ", line.c_str());
  return 2;
}

// An empty result tells main to go on: the last four modes need a station or a session.
std::optional<int> AnswerAtOnce(const CommandLine& line) {
  switch (line.mode) {
    case CommandLine::Mode::Help:
      return Print(HelpText(), 0);
    case CommandLine::Mode::Version:
      return Print(VersionText(), 0);
    case CommandLine::Mode::ListPorts: {
      // Both functions have the same signature, so one pointer can hold either. Default arguments
      // do not work through a pointer, which is why the USB list is always passed.
      const auto list = line.summaryFormat == SummaryFormat::Json ? ListPortsAsJson : ListPorts;
      const PortListing listing = list(ScanParports("", RealPpdevSys()), FindUsbPrinters(""));
      return Print(listing.text, listing.status);
    }
    case CommandLine::Mode::Summary: {
      SummaryIo io;
      io.out = [](std::string_view text, std::string* error) {
        // The text is a view with no promised null at its end, so it is written by length.
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
        *error = "cannot write to standard output: " + std::string(std::strerror(errno));
        return false;
      };
      io.error = [](const std::string& e) { FailWith(e); };
      const int status = SummaryCommand(
          line.summaryFiles,
          {.format = line.summaryFormat, .pagePath = line.summaryPage, .allSockets = line.summaryAllSockets}, io);
      // Adds no text but still flushes, so output that fails only now turns the status into 2.
      return Print("", status);
    }
    case CommandLine::Mode::SelfTest:
    case CommandLine::Mode::Probe:
    case CommandLine::Mode::Station:
    case CommandLine::Mode::FullScreen:
      break;
  }
  return std::nullopt;
}

std::string CheckFullScreenTerminal() {
  if (std::string err = Terminal::CheckStandardStreams(); !err.empty()) return err;
  return Terminal::CheckCursorAddressing();
}

// Raised here, before Open can ask for the priority's description and time slice.
RealPlatform::RealPlatform() : priority_(scheduling_) { priority_.Raise(); }

std::unique_ptr<Session> RealPlatform::Open(const CommandLine& line, std::vector<std::string>* errors) {
  const bool withoutScreen = RunsWithoutScreen(line.mode);
  // The callbacks capture this platform, so it must outlive the session; main declares it first,
  // and it is therefore destroyed last.
  SessionHost host{
      .env = env_,
      .files = files_,
      .clock = clock_,
      .wallClock = wallClock_,
      .shareScheduling = [this] { priority_.ApplyTo(scheduling_); },
      .priority = priority_.Describe(),
      .sliceUs = priority_.SliceMicroseconds(),
      .atWaitEnd = [this](std::function<void()> f) { clock_.SetAtWaitEnd(std::move(f)); },
      // Without the screen the progress line keeps up with the time during the waits.
      .duringWaits = withoutScreen ? std::function<void(std::function<void()>)>(
                                         [this](std::function<void()> f) { clock_.SetBeforeWait(std::move(f)); })
                                   : nullptr,
  };
  return OpenSession(line, ProgramPortBackends(), host, errors);
}

void RealPlatform::RunWithoutScreen(Session& session, CommandLine::Mode mode) {
  // With --report=- the records take standard output in place of the lines.
  FdOutputStream stdoutLines(STDOUT_FILENO);
  DiscardingOutputStream noLines;
  const bool recordsOnStdout = session.settings().reportPath == kReportToStandardOutput;
  // The cast gives both arms the common base type, which the conditional needs to yield one
  // reference.
  OutputStream& out = recordsOnStdout ? static_cast<OutputStream&>(noLines) : stdoutLines;
  FdOutputStream err(STDERR_FILENO);
  PosixProcess process(nullptr, &priority_);
  // The handler is set before the signals are installed, so a signal that comes at once finds it
  // in place.
  SetTerminationHandler(EndSessionOnSignal);
  InstallSignalHandlers();
  PcSpeaker speaker;
  session.Start(process, speaker);
  // The run finishes first and its result becomes the exit status. main relies on this call not
  // returning, since its next statement starts the full screen.
  process.Exit(mode == CommandLine::Mode::Probe ? RunBatchProbe(session, out, err)
                                                : RunBatchSelfTest(session, out, err));
}

int RealPlatform::RunFullScreen(Session& session) {
  VideoMemory video;
  Terminal terminal(video);
  // Nothing has been started yet, so a plain return to main is enough here; after session.Start
  // the way out is process.Exit.
  if (std::string err = terminal.Open(); !err.empty()) return FailWith(err);
  video.mode = terminal.VideoMode();

  PosixProcess process(&terminal, &priority_);
  SetTerminationHandler(EndSessionOnSignal);
  InstallSignalHandlers();

  // Without a speaker the tones ring the terminal's bell.
  PcSpeaker speaker;
  BellSpeaker bell(video);
  Speaker& tones = speaker.kind() == PcSpeaker::Kind::Silent ? static_cast<Speaker&>(bell) : speaker;
  TerminalKeyboard keyboard(terminal);
  PosixLauncher launcher(terminal, &priority_);
  // The clock's hook is free for this: Open hands out duringWaits, which sets the same hook, only
  // without the screen.
  clock_.SetBeforeWait([&terminal] { terminal.Present(); });
  Ui ui(video, keyboard);
  session.Start(process, tones, &ui, &launcher);
  // Copied now because the port dialog overwrites PortBase while the screen runs, and WhyLost
  // below is asked with the value from the start.
  const uint16_t portBase = session.link().PortBase;  // the port start-up takes

  terminal.EnterFullScreen();
  const int status = StartupOnScreen(session.program());
  // A port that went away while the screen ran (a write to it failed): the
  // results from then on said nothing of the box, which is said once the
  // screen is restored.
  if (const std::string lost = session.link().port().WhyLost(portBase); !lost.empty()) {
    process.ReportFailureAtExit("qzcheck: " + lost + "; the results from there on say nothing about the box");
  }
  process.Exit(status);
}

}  // namespace qz
