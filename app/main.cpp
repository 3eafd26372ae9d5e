// Wires the real platform pieces into the program and starts it. The order:
// environment and setting files (the options and the port setting need
// them), the command line (--help, --version and --list-ports answer and
// end here, as does a bad option, with no terminal needed), for the full
// screen a check that stdin and stdout are a terminal that can place the
// cursor, the port backend chosen by QZCHECK_PORT, the options and the port
// setting, the clock, the optional trace and the backend behind the port
// gate (and the backend for the crash handler's reset), the scheduling
// priority (raised here, dropped for the DOS shell and at the exit), the time
// of day and the report file of --report. The self-test without the screen then takes
// standard output and error, the process with the signal handlers and the
// speaker, and runs. The full screen takes the terminal and its video
// memory, the process with the signal handlers, then
// speaker (the terminal bell when none opens), keyboard and launcher; last
// the full screen and start-up.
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
#include "app/startup.h"
#include "app/summary_command.h"
#include "link/port_link.h"
#include "link/registers.h"
#include "platform/crash_replay.h"
#include "platform/monotonic_clock.h"
#include "platform/output_stream.h"
#include "platform/parport_list.h"
#include "platform/pc_speaker.h"
#include "platform/port_gate.h"
#include "platform/posix_host.h"
#include "platform/read_file.h"
#include "platform/run_priority.h"
#include "platform/services.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/trace_file.h"
#include "platform/usb_printers.h"
#include "platform/video.h"
#include "platform/wall_clock.h"
#include "selftest/state.h"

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
  static PosixEnvironment env;
  static PosixSettingFiles files;
  Services& sys = Sys();
  sys.env = &env;
  sys.files = &files;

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
      const SummaryOutcome summary = RunSummary(line->summaryFiles, ReadWholeFile);
      for (const std::string& e : summary.errors) Fail(e);
      return Print(summary.text, summary.status);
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

  if (withoutScreen) {
    StartupChoosePort(line->portIndex);
  } else {
    StartupTakeSettings(argc, argv);
  }

  static MonotonicClock clock;
  sys.clock = &clock;

  // The trace first: its clean-up hook then runs after the backend's, which
  // may still trace on the way out.
  std::unique_ptr<TraceFile> trace;
  if (auto path = env.Get("QZCHECK_TRACE"); path && !path->empty()) {
    trace = TraceFile::Open(*path, &error);
    if (!trace) return Fail(error);
    sys.trace = trace.get();
  }

  PortOpenRequest request;
  request.base = PortBase;
  request.argument = choice->argument;
  request.clock = &clock;
  request.traceLine = trace ? TraceFile::AppendFromSignal : nullptr;
  OpenedPort opened = choice->backend->open(request);
  if (!opened.port) return Fail(opened.error);
  const std::unique_ptr<PortIo> backend = std::move(opened.port);

  static PortGate gate(*backend, trace.get());
  sys.port = &gate;
  // A crash resets the box with writes straight to the backend, traced too.
  SetCrashReplayPort(backend.get(), trace ? TraceFile::AppendFromSignal : nullptr);

  // Silent when no better scheduling is allowed; the report says what was had.
  static SchedulingCalls scheduling;
  static RunPriority priority(scheduling);
  priority.Raise();

  static SystemWallClock wallClock;
  sys.wallClock = &wallClock;
  OpenedReport report;
  if (!line->reportPath.empty()) {
    report = OpenReport(line->reportPath, choice->backend->name, priority.Describe(), &error);
    if (!report.records) return Fail(error);
  }

  if (withoutScreen) {
    static FdOutputStream out(STDOUT_FILENO);
    static FdOutputStream err(STDERR_FILENO);
    sys.out = &out;
    sys.err = &err;
    static PosixProcess process(nullptr, &priority);
    sys.process = &process;
    SetTerminationHandler(EndProgramOnSignal);
    InstallSignalHandlers();
    static PcSpeaker speaker;
    sys.speaker = &speaker;

    BatchOptions options;
    options.loop = line->loop;
    options.passes = static_cast<uint32_t>(line->loopPasses);
    options.portIndex = line->portIndex;
    options.quiet = line->quiet;
    BatchWiring wiring;
    wiring.backend = choice->backend->name;
    wiring.report = report.records.get();
    wiring.duringWaits = [](std::function<void()> refresh) { clock.SetBeforeWait(std::move(refresh)); };
    process.Exit(RunBatchSelfTest(options, wiring));
  }

  static VideoMemory video;
  static Terminal terminal(video);
  if (std::string err = terminal.Open(); !err.empty()) return Fail(err);
  video.mode = terminal.VideoMode();
  sys.video = &video;

  static PosixProcess process(&terminal, &priority);
  sys.process = &process;
  SetTerminationHandler(EndProgramOnSignal);
  InstallSignalHandlers();

  // Without a speaker the tones ring the terminal's bell.
  static PcSpeaker speaker;
  static BellSpeaker bell(video);
  sys.speaker = speaker.kind() == PcSpeaker::Kind::Silent ? static_cast<Speaker*>(&bell) : &speaker;
  static TerminalKeyboard keyboard(terminal);
  sys.keyboard = &keyboard;
  static PosixLauncher launcher(terminal, &priority);
  sys.launcher = &launcher;
  clock.SetBeforeWait([] { terminal.Present(); });
  if (report.records) {
    // A report line not written ends the program as a failed save does, with status 1.
    report.records->OnError([](const std::string& line) { process.ReportFailureAtExit("qzcheck: " + line); });
    SelfTestReport = report.records.get();
  }

  terminal.EnterFullScreen();
  StartupOnScreen();
}
