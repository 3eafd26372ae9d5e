// SPDX-License-Identifier: GPL-2.0-or-later
// One run of the program, built one way for main, the tests and the fuzzers:
// the settings, the port backend behind the port gate, the trace, the report,
// the link, the engine and the observers of the self-test runs. Built in two
// steps, so that main keeps its order: OpenSession takes the environment, the
// setting files, the command line and the backend table, and opens the
// observers' files (ProgramObservers) and then the port; Start adds what the front end
// brings (process, speaker, on the full screen the ui and the launcher),
// builds the link, the program and the report, and registers the session
// for the end on a terminating signal.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/ports/port_backend.h"
#include "selftest/run_settings.h"

namespace qz {

class AppendFile;
class Clock;
class Environment;
class Launcher;
class LineSink;
class MetricsOfBox;
class OutputStream;
class PortGate;
class PortIo;
class Process;
class RunReport;
class SettingFiles;
class Speaker;
class Trace;
class TraceFile;
class Ui;
class WallClock;
class WriteBehind;

class Session;

// An observer that writes a file of its own: one row of ProgramObservers.
struct ObserverRow {
  enum class Watches { PortTraffic, Runs };
  Watches watches;        // what it is told: each port access and wait, or each event of the runs
  std::string_view file;  // how messages name its file: "report file"
  std::string_view from;  // the option or variable that names the file: "--report", "QZCHECK_TRACE"
  // The file's path in the run's settings; empty when none is asked for.
  const std::string& (*path)(const RunSettings&);
  // Opens the file for the session, before the port is touched (an observer
  // of the runs is handed to Session::Observe); a test's double in the
  // SessionHost stands in for it. On failure false, with one line naming the
  // file as `file` says in *error.
  bool (*open)(Session&, const ObserverRow&, const std::string& path, std::string* error);
};

// The observers with a file, in the order OpenSession opens them: the report
// before the trace, which empties its file (the same file for both is refused
// before anything is lost), and the trace before the port, whose backend's
// clean-up may still trace.
const std::vector<ObserverRow>& ProgramObservers();

// The run's settings the command line gives, finished here and nowhere else:
// the port from --address, else from the port setting files (only read),
// else 2; the trace's file from QZCHECK_TRACE.
RunSettings TakeRunSettings(const CommandLine& line, SettingFiles& files, Environment& env);

// What a session is built on besides the command line: main's real pieces,
// or a test's doubles.
struct SessionHost {
  Environment& env;
  SettingFiles& files;
  Clock& clock;
  WallClock& wallClock;  // the time of day of the report's records
  // Run first by the writers' threads (report, trace): they take the run's
  // scheduling. Null: nothing to take.
  std::function<void()> shareScheduling;
  std::string priority = "normal";  // what the runs have (RunPriority::Describe), for the report
  long sliceUs = 0;                 // RunPriority::SliceMicroseconds
  // Sets (an empty function: clears) what the clock runs at the end of each
  // wait, and what it runs during the waits. Null: the clock has no such hook.
  std::function<void(std::function<void()>)> atWaitEnd;
  std::function<void(std::function<void()>)> duringWaits;
  // A test's doubles: its port in place of the backend's (the backend still
  // names the port in messages and records), its recorder of the port traffic
  // in place of QZCHECK_TRACE's file, its sink of the report's lines in place
  // of --report's file (a report is then kept whatever the command line says).
  PortIo* port = nullptr;
  Trace* trace = nullptr;
  LineSink* reportLines = nullptr;
};

class Session {
 public:
  Session(const CommandLine& line, const SessionHost& host);
  // Lets go of the end on a signal, the crash replay's port and the clock's hooks.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The link, the program and the report on the opened port; the session
  // is the one a terminating signal ends from now on.
  void Start(Process& process, Speaker& speaker, Ui* ui = nullptr, Launcher* launcher = nullptr);

  const RunSettings& settings() const { return program_ ? program_->settings : settings_; }
  const PortBackend& backend() const { return *backend_; }
  PortIo& port() const { return *port_; }
  // After Start.
  Program& program() { return *program_; }
  Link& link() { return *link_; }
  RunReport* report() { return report_ ? &*report_ : nullptr; }
  // Told every event of every self-test run, on the screen and without it.
  std::vector<SelfTestEvents*>& observers() { return program_->observers; }
  // Keeps `observer` and adds it to the observers (before Start: once it
  // starts, after the report); returns it.
  template <typename T>
  T& Observe(std::unique_ptr<T> observer) {
    T& kept = *observer;
    if (program_) program_->observers.push_back(&kept);
    kept_.push_back(std::move(observer));
    return kept;
  }
  const SessionHost& host() const { return host_; }
  // The observer of --metrics=FILE (after Start); null without it.
  MetricsOfBox* metrics() { return metrics_; }

 private:
  friend std::unique_ptr<Session> OpenSession(const CommandLine&, PortBackends, const SessionHost&,
                                              std::vector<std::string>*);
  friend const std::vector<ObserverRow>& ProgramObservers();

  SessionHost host_;
  RunSettings settings_;  // until Start hands them to the program
  const PortBackend* backend_ = nullptr;
  std::unique_ptr<AppendFile> reportFile_;
  std::unique_ptr<TraceFile> traceFile_;
  Trace* trace_ = nullptr;
  std::unique_ptr<PortIo> ownedPort_;
  PortIo* port_ = nullptr;
  std::unique_ptr<PortGate> gate_;
  std::unique_ptr<WriteBehind> writer_;
  std::unique_ptr<Link> link_;
  std::vector<std::unique_ptr<SelfTestEvents>> kept_;  // the observers the session keeps
  std::unique_ptr<Program> program_;
  std::optional<RunReport> report_;
  MetricsOfBox* metrics_ = nullptr;
};

// What the report's start records say of the session's program.
ReportSource ReportSourceOf(const Session& session);

// What the report's start records say of the program: its version, the
// backend and the scheduling the runs have (RunPriority::Describe), the
// machine's name, the label of --label and the keys of --meta.
ReportSource ProgramReportSource(const std::string& backend, const std::string& priority, long sliceUs,
                                 const std::string& host = {}, const std::string& label = {},
                                 const std::map<std::string, std::string>& meta = {});

// The file of --report=FILE, named `what` in messages, or standard output for
// --report=-. On failure returns null and puts one line in *error.
std::unique_ptr<AppendFile> OpenReportFile(const std::string& path, std::string_view what, std::string* error);

// The termination handler: ends the session started last (EndProgramOnSignal).
void EndSessionOnSignal(int sig);

// The settings, the backend QZCHECK_PORT chooses from `backends`, the
// observers' files (ProgramObservers, in its order), the port behind the gate
// (and the backend for the crash handler's reset) and the report's writer. On
// failure returns null and puts the lines to print, each without line end, in
// *errors: an observer's file that cannot be opened is one line, and the port
// is not touched; the self-test's attempt on a port that cannot be had leaves
// its record in the report first.
std::unique_ptr<Session> OpenSession(const CommandLine& line, PortBackends backends, const SessionHost& host,
                                     std::vector<std::string>* errors);

}  // namespace qz
