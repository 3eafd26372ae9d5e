// SPDX-License-Identifier: GPL-2.0-or-later
// Wires the real platform pieces into the program and starts it. The order:
// /dev/null on a standard stream that is closed, environment and setting
// files (the options and the port setting need them), the command line
// (--help, --version and --list-ports answer and end here, as does a bad
// option, with no terminal needed), for the full
// screen a check that stdin and stdout are a terminal that can place the
// cursor, the port backend chosen by QZCHECK_PORT, the port setting, the
// clock, the scheduling priority (raised here, shared with the writers'
// threads, dropped for the DOS shell and at the exit), the report file of
// --report (before the trace, which empties its file), the optional trace and
// the backend behind the port gate (and the backend for the crash handler's
// reset), the time of day and the report's writer behind the run. The self-test without the screen then takes
// standard output (nothing with --report=-, whose records take it) and error,
// the process with the signal handlers and the speaker, and runs. The full screen takes the terminal and its video
// memory, the process with the signal handlers, then speaker (the terminal bell when none opens), keyboard and
// launcher; last the full screen and start-up. Only main ends the process: with the status the run or the menu bar
// gives.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/list_ports.h"
#include "app/port_backends.h"
#include "app/port_setting.h"
#include "app/program.h"
#include "app/startup.h"
#include "app/summary_command.h"
#include "link/link.h"
#include "platform/crash_replay.h"
#include "platform/monotonic_clock.h"
#include "platform/output_stream.h"
#include "platform/parport_list.h"
#include "platform/pc_speaker.h"
#include "platform/port_backend.h"
#include "platform/port_gate.h"
#include "platform/posix_host.h"
#include "platform/quote.h"
#include "platform/read_file.h"
#include "platform/run_priority.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/trace_file.h"
#include "platform/usb_printers.h"
#include "platform/video.h"
#include "platform/wall_clock.h"
#include "platform/write_behind.h"
#include "selftest/report.h"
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

  const auto choice = ParsePortChoice(env.Get("QZCHECK_PORT"), ProgramPortBackends(), &error);
  if (!choice) return Fail(error);

  // The port the run starts on: --address, else the setting files (only read here).
  uint16_t portIndex = 2;
  if (withoutScreen && line->portIndex) {
    portIndex = *line->portIndex;
  } else {
    portIndex = PortSettingIndex(files, portIndex);
  }
  const uint16_t portBase = PortTable[portIndex];

  MonotonicClock clock;

  // Silent when no better scheduling is allowed; the report says what was had.
  // Raised before the writers' threads start, which take it too: the run
  // waits for them.
  SchedulingCalls scheduling;
  RunPriority priority(scheduling);
  priority.Raise();
  const auto shareScheduling = [&priority, &scheduling] { priority.ApplyTo(scheduling); };

  // The report file before the trace, which empties its file: the same file
  // for both is refused before anything is lost.
  std::unique_ptr<AppendFile> reportFile;
  if (!line->reportPath.empty()) {
    reportFile = OpenReportFile(line->reportPath, &error);
    if (!reportFile) return Fail(error);
  }

  // The trace before the backend: its clean-up hook then runs after the
  // backend's, which may still trace on the way out.
  std::unique_ptr<TraceFile> trace;
  if (auto path = env.Get("QZCHECK_TRACE"); path && !path->empty()) {
    if (reportFile && reportFile->IsFile(*path)) {
      return Fail("QZCHECK_TRACE=" + QuoteForMessage(*path) +
                  " names the report's file; give the trace and the report a file each");
    }
    trace = TraceFile::Open(*path, &error, shareScheduling);
    if (!trace) return Fail(error);
  }

  PortOpenRequest request;
  request.base = portBase;
  request.argument = choice->argument;
  request.clock = &clock;
  request.traceLine = trace ? TraceFile::AppendFromSignal : nullptr;
  const ReportSource reportSource = ProgramReportSource(choice->backend->name, priority.Describe(),
                                                        priority.SliceMicroseconds(), env.HostName(), line->label);
  OpenedPort opened = choice->backend->open(request);
  if (!opened.port) {
    // The self-test's attempt leaves its record even when the port cannot be had.
    if (withoutScreen && reportFile) {
      SystemWallClock now;
      const std::string time = Iso8601Utc(now.UnixMillis());
      const std::string run = NewRunId();
      const SelfTestMode mode = line->loop ? SelfTestMode::Loop : SelfTestMode::Single;
      std::string written;
      if (!WriteNoAnswer(*reportFile, {time, run}, reportSource, portBase, 0, mode, "", opened.error, &written)) {
        Fail(written);
      }
    }
    return Fail(opened.error);
  }
  const std::unique_ptr<PortIo> backend = std::move(opened.port);

  PortGate gate(*backend, trace.get());
  // A crash resets the box with writes straight to the backend, traced too.
  SetCrashReplayPort(backend.get(), trace ? TraceFile::AppendFromSignal : nullptr);

  SystemWallClock wallClock;
  std::optional<WriteBehind> reportLines;
  if (reportFile) {
    // Each record is written and synced during the wait after it, and on the disk by its end.
    reportLines.emplace(*reportFile, shareScheduling, "qz-report");
    clock.SetAtWaitEnd([&reportLines] { reportLines->Join(); });
  }

  if (withoutScreen) {
    // With --report=- the records take standard output in place of the lines.
    FdOutputStream stdoutLines(STDOUT_FILENO);
    DiscardingOutputStream noLines;
    OutputStream& out = line->reportPath == kReportToStandardOutput ? static_cast<OutputStream&>(noLines) : stdoutLines;
    FdOutputStream err(STDERR_FILENO);
    PosixProcess process(nullptr, &priority);
    SetTerminationHandler(EndProgramOnSignal);
    InstallSignalHandlers();
    PcSpeaker speaker;

    Link link(gate, clock, speaker, trace.get());
    Program program(link, HostServices{env, files, process});
    EndOnSignals(&program);
    program.PortIndex = portIndex;
    link.PortBase = portBase;
    std::optional<RunReport> report;
    if (reportLines) report.emplace(*reportLines, reportSource, link, wallClock);

    BatchOptions options;
    options.loop = line->loop;
    options.passes = static_cast<uint32_t>(line->loopPasses);
    options.portIndex = line->portIndex;
    options.quiet = line->quiet;
    options.keepGoing = line->keepGoing;
    options.label = line->label;
    const BatchWiring wiring{out, err, choice->backend->name, report ? &*report : nullptr,
                             [&clock](std::function<void()> refresh) { clock.SetBeforeWait(std::move(refresh)); }};
    process.Exit(RunBatchSelfTest(program, options, wiring));
  }

  VideoMemory video;
  Terminal terminal(video);
  if (std::string err = terminal.Open(); !err.empty()) return Fail(err);
  video.mode = terminal.VideoMode();

  PosixProcess process(&terminal, &priority);
  SetTerminationHandler(EndProgramOnSignal);
  InstallSignalHandlers();

  // Without a speaker the tones ring the terminal's bell.
  PcSpeaker speaker;
  BellSpeaker bell(video);
  Speaker& tones = speaker.kind() == PcSpeaker::Kind::Silent ? static_cast<Speaker&>(bell) : speaker;
  TerminalKeyboard keyboard(terminal);
  PosixLauncher launcher(terminal, &priority);
  clock.SetBeforeWait([&terminal] { terminal.Present(); });

  Link link(gate, clock, tones, trace.get());
  Ui ui(video, keyboard);
  Program program(link, HostServices{env, files, process, &launcher});
  program.ui = &ui;
  EndOnSignals(&program);
  program.PortIndex = portIndex;
  link.PortBase = portBase;
  TakeOptions(program, argc, argv);
  std::optional<RunReport> report;
  if (reportLines) {
    report.emplace(*reportLines, reportSource, link, wallClock);
    // A report line not written ends the program as a failed save does, with status 1.
    report->OnError([&process](const std::string& e) { process.ReportFailureAtExit("qzcheck: " + e); });
    program.SelfTestReport = &*report;
  }

  terminal.EnterFullScreen();
  const int status = StartupOnScreen(program);
  // A port that went away while the screen ran (a write to it failed): the
  // results from then on said nothing of the box, which is said once the
  // screen is restored.
  if (const std::string lost = gate.WhyLost(portBase); !lost.empty()) {
    process.ReportFailureAtExit("qzcheck: " + lost + "; the results from there on say nothing about the box");
  }
  process.Exit(status);
}
