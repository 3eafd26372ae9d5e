// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/batch.h"

#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "app/session.h"
#include "app/startup.h"
#include "frontends/batch_front_end.h"
#include "platform/ports/port_io.h"
#include "platform/ports/printer_ports.h"
#include "platform/terminal/output_stream.h"
#include "qzcheck_version.h"
#include "report/report.h"
#include "selftest/engine.h"

namespace qz {

namespace {

// Why no box answered: the backend's reason when it knows one, so that a
// port that cannot be had (none at the address, one it could not open) is
// told from a port on which no box answers (*noPort).
std::string NoAnswerReason(const Session& session, Link& link, bool* noPort) {
  *noPort = !link.port().WhyNoPort(link.PortBase).empty();
  std::string why = link.port().WhyNoAnswer(link.PortBase);
  if (*noPort) return why;
  const std::string where = PortAddressText(link.PortBase) + " (backend " + std::string(session.backend().name) + "); ";
  return "no programmer answers at " + where +
         (why.empty() ? "check the cable and the power, or choose the address with --address" : why);
}

}  // namespace

int RunBatchProbe(Session& session, OutputStream& out, OutputStream& err) {
  Program& program = session.program();
  Link& link = program.link;
  RunReport* report = program.report;
  auto errorLine = [&err](const std::string& line) { err.Write("qzcheck: " + line + "\n"); };
  if (report != nullptr) report->OnError(errorLine);
  const PortStartup startup = StartupAtPort(program);
  link.IdlePort();
  int status = 0;
  switch (startup) {
    case PortStartup::TooFast:
      errorLine("the machine is too fast for the delay calibration");
      status = 1;
      break;
    case PortStartup::NoAnswer: {
      bool noPort = false;
      const std::string reason = NoAnswerReason(session, link, &noPort);
      if (report != nullptr) report->Probe(reason);
      errorLine(reason);
      status = noPort ? 2 : 3;
      break;
    }
    case PortStartup::Ready: {
      std::string where = "backend " + std::string(session.backend().name);
      if (const std::string device = link.port().DeviceName(link.PortBase); !device.empty()) where += ", " + device;
      out.Write("PROBE: QZ-9100 variant " + std::to_string(link.BoardVariant) + " answers at " +
                PortAddressText(link.PortBase) + " (" + where + ")\n");
      if (report != nullptr) report->Probe("");
      break;
    }
  }
  if (report != nullptr) report->OnError(nullptr);
  if (status == 0 && report != nullptr && report->Failed()) status = 2;
  if (const int e = out.WriteError(); e != 0) {
    errorLine("cannot write to standard output: " + std::string(std::strerror(e)));
    if (status == 0) status = 2;
  }
  return status;
}

int RunBatchSelfTest(Session& session, OutputStream& out, OutputStream& err) {
  Program& program = session.program();
  Link& link = program.link;
  const RunSettings& settings = program.settings;
  RunReport* report = program.report;
  const auto& duringWaits = session.host().duringWaits;
  auto errorLine = [&err](const std::string& line) { err.Write("qzcheck: " + line + "\n"); };
  switch (StartupAtPort(program)) {
    case PortStartup::TooFast:
      link.IdlePort();
      errorLine("the machine is too fast for the delay calibration");
      return 1;
    case PortStartup::NoAnswer: {
      link.IdlePort();
      bool noPort = false;
      const std::string reason = NoAnswerReason(session, link, &noPort);
      // The attempt leaves its record too.
      if (report != nullptr) {
        report->OnError(errorLine);
        report->NoAnswer(settings.mode, reason);
        report->OnError(nullptr);
      }
      errorLine(reason);
      return noPort ? 2 : 3;
    }
    case PortStartup::Ready:
      break;
  }

  BatchFrontEnd lines(settings, out, err, link.clock());
  if (report != nullptr) report->OnError([&lines](const std::string& e) { lines.Error(e); });
  if (duringWaits) duringWaits([&lines] { lines.RefreshProgress(); });

  SelfTestRun run = RunOf(settings, settings.mode);
  run.frontEnd = &lines;
  run.observers = program.observers;
  const RunEnd end = program.engine.Run(run);
  link.IdlePort();

  if (duringWaits) duringWaits(nullptr);
  if (report != nullptr) report->OnError(nullptr);
  int status = BatchExitStatus(end);
  // A port that went away during the run: whatever the lines say, the box
  // was not heard from there on.
  if (const std::string lost = link.port().WhyLost(link.PortBase); !lost.empty()) {
    errorLine(lost + "; the run's result from there on says nothing about the box");
    if (status == 0) status = 1;
  }
  if (status == 0 && report != nullptr && report->Failed()) status = 2;
  // The run went on to its end for the box's sake; the lines it lost are told now.
  if (const int e = out.WriteError(); e != 0) {
    errorLine("cannot write to standard output: " + std::string(std::strerror(e)) +
              "; the lines from there on are lost");
    if (status == 0) status = 2;
  }
  return status;
}

// `priority`, `sliceUs`: what the runs have (RunPriority::Describe, SliceMicroseconds).
ReportSource ProgramReportSource(const std::string& backend, const std::string& priority, long sliceUs,
                                 const std::string& host, const std::string& label,
                                 const std::map<std::string, std::string>& meta) {
  return ReportSource{kProgramVersion, backend, priority, sliceUs, host, label, meta};
}

std::unique_ptr<AppendFile> OpenReportFile(const std::string& path, std::string* error) {
  if (path == kReportToStandardOutput) return AppendFile::OnStandardOutput();
  return AppendFile::Open(path, error);
}

}  // namespace qz
