// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/session.h"

#include <utility>

#include "app/port_setting.h"
#include "app/startup.h"
#include "link/link.h"
#include "platform/host/append_file.h"
#include "platform/host/host.h"
#include "platform/host/quote.h"
#include "platform/host/run_id.h"
#include "platform/host/wall_clock.h"
#include "platform/host/write_behind.h"
#include "platform/ports/crash_replay.h"
#include "platform/ports/port_gate.h"
#include "platform/ports/trace_file.h"
#include "qzcheck_version.h"
#include "report/metrics.h"
#include "report/report.h"
#include "ui/ui.h"

namespace qz {

namespace {

// The session whose end a terminating signal brings about (EndSessionOnSignal).
Session* sessionToEnd = nullptr;

}  // namespace

void EndSessionOnSignal(int sig) {
  if (sessionToEnd != nullptr) EndProgramOnSignal(sessionToEnd->program(), sig);
}

// `priority`, `sliceUs`: what the runs have (RunPriority::Describe, SliceMicroseconds).
ReportSource ProgramReportSource(const std::string& backend, const std::string& priority, long sliceUs,
                                 const std::string& host, const std::string& label,
                                 const std::map<std::string, std::string>& meta) {
  return ReportSource{kProgramVersion, backend, priority, sliceUs, host, label, meta};
}

std::unique_ptr<AppendFile> OpenReportFile(const std::string& path, std::string_view what, std::string* error) {
  if (path == kReportToStandardOutput) return AppendFile::OnStandardOutput();
  return AppendFile::Open(path, what, error);
}

const std::vector<ObserverRow>& ProgramObservers() {
  static const std::vector<ObserverRow> kRows = {
      {.watches = ObserverRow::Watches::Runs,
       .file = "report file",
       .from = "--report",
       .path = [](const RunSettings& s) -> const std::string& { return s.reportPath; },
       .open =
           [](Session& s, const ObserverRow& row, const std::string& path, std::string* error) {
             if (s.host_.reportLines != nullptr) return true;
             s.reportFile_ = OpenReportFile(path, row.file, error);
             return s.reportFile_ != nullptr;
           }},
      {.watches = ObserverRow::Watches::PortTraffic,
       .file = "trace file",
       .from = "QZCHECK_TRACE",
       .path = [](const RunSettings& s) -> const std::string& { return s.tracePath; },
       .open =
           [](Session& s, const ObserverRow& row, const std::string& path, std::string* error) {
             if (s.host_.trace != nullptr) return true;
             if (s.reportFile_ && s.reportFile_->IsFile(path)) {
               *error = std::string(row.from) + "=" + QuoteForMessage(path) +
                        " names the report's file; give the trace and the report a file each";
               return false;
             }
             s.traceFile_ = TraceFile::Open(path, row.file, error, s.host_.shareScheduling);
             s.trace_ = s.traceFile_.get();
             return s.traceFile_ != nullptr;
           }},
  };
  return kRows;
}

ReportSource ReportSourceOf(const Session& session) {
  ReportSource source =
      ProgramReportSource(session.backend().name, session.host().priority, session.host().sliceUs,
                          session.host().env.HostName(), session.settings().label, session.settings().meta);
  source.diagnose = session.settings().diagnose;
  return source;
}

RunSettings TakeRunSettings(const CommandLine& line, SettingFiles& files, Environment& env) {
  RunSettings settings = line.settings;
  settings.PortIndex = line.address ? *line.address : PortSettingIndex(files, settings.PortIndex);
  if (auto path = env.Get("QZCHECK_TRACE"); path) settings.tracePath = *path;
  return settings;
}

Session::Session(const CommandLine& line, const SessionHost& host)
    : host_(host), settings_(TakeRunSettings(line, host.files, host.env)) {}

Session::~Session() {
  if (sessionToEnd == this) sessionToEnd = nullptr;
  if (port_) SetCrashReplayPort(nullptr, nullptr);
  if (host_.atWaitEnd && writer_) host_.atWaitEnd(nullptr);
}

std::unique_ptr<Session> OpenSession(const CommandLine& line, PortBackends backends, const SessionHost& host,
                                     std::vector<std::string>* errors) {
  auto session = std::make_unique<Session>(line, host);
  Session& s = *session;
  const RunSettings& settings = s.settings_;
  std::string error;
  const auto fail = [&errors](std::string e) {
    errors->push_back(std::move(e));
    return nullptr;
  };

  // --port wins over QZCHECK_PORT.
  const auto choice = ParsePortChoice(line.port ? line.port : host.env.Get("QZCHECK_PORT"), backends, &error);
  if (!choice) return fail(error);
  s.backend_ = choice->backend;
  const uint16_t portBase = PortTable[settings.PortIndex];

  // Every observer's file before the port is touched: one that cannot be
  // opened ends the session here, with the box as it was.
  s.trace_ = host.trace;
  for (const ObserverRow& row : ProgramObservers()) {
    const std::string& path = row.path(settings);
    if (!path.empty() && !row.open(s, row, path, &error)) return fail(error);
  }

  // What the backend's clean-up and the crash's reset trace through (the
  // trace file's signal-safe append), if there is a trace file.
  const auto traceLine = s.traceFile_ ? TraceFile::AppendFromSignal : nullptr;
  PortOpenRequest request;
  request.base = portBase;
  request.argument = choice->argument;
  request.clock = &host.clock;
  request.traceLine = traceLine;
  if (host.port != nullptr) {
    s.port_ = host.port;
  } else {
    OpenedPort opened = choice->backend->open(request);
    if (!opened.port) {
      // The self-test's attempt (and the probe) leaves its record even when the port cannot be had.
      if (RunsWithoutScreen(line.mode) && s.reportFile_) {
        const std::string time = Iso8601Utc(host.wallClock.UnixMillis());
        const std::string run = NewRunId();
        std::string written;
        const bool kept =
            line.mode == CommandLine::Mode::Probe
                ? s.reportFile_->Append(ProbeRecord({time, run}, ReportSourceOf(s), portBase, 0, "", opened.error),
                                        &written) &&
                      s.reportFile_->Finish(&written)
                : WriteNoAnswer(*s.reportFile_, {time, run}, ReportSourceOf(s), portBase, 0, settings.mode, "",
                                opened.error, &written);
        if (!kept) errors->push_back(written);
      }
      return fail(opened.error);
    }
    s.ownedPort_ = std::move(opened.port);
    s.port_ = s.ownedPort_.get();
  }
  s.gate_ = std::make_unique<PortGate>(*s.port_, s.trace_);
  // A crash resets the box with writes straight to the backend, traced too.
  SetCrashReplayPort(s.port_, traceLine);

  if (s.reportFile_) {
    // Each record is written and synced during the wait after it, and on the disk by its end.
    s.writer_ =
        std::make_unique<WriteBehind>(*s.reportFile_, host.shareScheduling, "qz-report", s.reportFile_->label());
    if (host.atWaitEnd) host.atWaitEnd([writer = s.writer_.get()] { writer->Join(); });
  }
  return session;
}

void Session::Start(Process& process, Speaker& speaker, Ui* ui, Launcher* launcher) {
  link_ = std::make_unique<Link>(*gate_, host_.clock, speaker, trace_);
  program_ = std::make_unique<Program>(*link_, HostServices{host_.env, host_.files, process, launcher});
  program_->ui = ui;
  program_->settings = std::move(settings_);
  sessionToEnd = this;
  link_->PortBase = PortTable[program_->settings.PortIndex];
  if (ui != nullptr && program_->settings.MonoDisplay) ui->MonoDisplay = true;

  LineSink* lines = host_.reportLines != nullptr ? host_.reportLines : writer_.get();
  if (lines != nullptr) {
    report_.emplace(*lines, ReportSourceOf(*this), *link_, host_.wallClock);
    program_->report = &*report_;
    // A report line not written ends the full screen as a failed save does,
    // with status 1; without the screen the run's error lines tell it.
    if (ui != nullptr) {
      report_->OnError([&process](const std::string& e) { process.ReportFailureAtExit("qzcheck: " + e); });
    }
  }

  // The observers of every self-test run, on the screen and without it, in
  // the order they are told: one line each (Observe for one the session
  // keeps; those kept before Start come after the report).
  if (report_) program_->observers.push_back(&*report_);
  for (const auto& kept : kept_) program_->observers.push_back(kept.get());
  if (!program_->settings.metricsPath.empty()) {
    metrics_ = &Observe(
        std::make_unique<MetricsOfBox>(program_->settings.metricsPath, program_->settings.label, host_.wallClock));
  }
}

}  // namespace qz
