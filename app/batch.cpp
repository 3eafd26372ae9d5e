// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/batch.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/program.h"
#include "app/session.h"
#include "app/startup.h"
#include "diagnose/dictionary.h"
#include "frontends/batch_front_end.h"
#include "platform/ports/port_io.h"
#include "platform/ports/printer_ports.h"
#include "platform/terminal/output_stream.h"
#include "qzcheck_version.h"
#include "report/metrics.h"
#include "report/report.h"
#include "report/schema.h"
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
    case PortStartup::TooFast: {
      // As the self-test: no wait could be trusted, so the probe says nothing.
      const std::string reason = "the machine is too fast for the delay calibration";
      if (report != nullptr) report->Probe(reason, schema::kTooFast);
      errorLine(reason);
      status = 4;
      break;
    }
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
    case PortStartup::TooFast: {
      link.IdlePort();
      // No wait could be trusted, so no step ran: no verdict on the box, as a
      // void run; the attempt leaves its record.
      const std::string reason = "the machine is too fast for the delay calibration";
      if (report != nullptr) {
        report->OnError(errorLine);
        report->NoAnswer(settings.mode, reason, schema::kTooFast);
        report->OnError(nullptr);
      }
      errorLine(reason);
      return 4;
    }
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
      if (session.metrics() != nullptr) session.metrics()->NoAnswer();
      errorLine(reason);
      return noPort ? 2 : 3;
    }
    case PortStartup::Ready:
      break;
  }

  BatchFrontEnd lines(settings, out, err, link.clock());
  if (report != nullptr) report->OnError([&lines](const std::string& e) { lines.Error(e); });
  if (duringWaits) duringWaits([&lines] { lines.RefreshProgress(); });

  // --diagnose: the fault dictionary is built before the steps, so that the
  // diagnosis follows the last step at once.
  std::optional<FaultModel> model;
  std::optional<FaultDictionary> dictionary;
  MismatchLog mismatches;
  SelfTestRun run = RunOf(settings, settings.mode);
  run.confirmFailures = true;  // the box passed the probe at start-up
  if (settings.diagnose) {
    model.emplace();
    dictionary.emplace(*model);
    run.diagnose = &mismatches;
    run.extraReads = &*dictionary;
  }
  run.frontEnd = &lines;
  run.observers = program.observers;
  const RunEnd end = program.engine.Run(run);
  link.IdlePort();
  // A void or lost pass says nothing of the box; an interrupted one has not read it all.
  if (dictionary && (end.outcome == RunOutcome::Pass || end.outcome == RunOutcome::Fail)) {
    const Diagnosis diagnosis = dictionary->Diagnose(mismatches);
    std::string text;
    for (const std::string& line : DiagnosisLines(diagnosis)) text += line + "\n";
    out.Write(text);
    if (report != nullptr) report->Diagnosed(diagnosis);
  }

  if (duringWaits) duringWaits(nullptr);
  if (report != nullptr) report->OnError(nullptr);
  int status = BatchExitStatus(end);
  // A port that went away once the result was in (a lost run's result line
  // says it already): the verdict stands, but the closing reset may not have
  // reached the box.
  if (const std::string lost = link.port().WhyLost(link.PortBase); !lost.empty() && end.outcome != RunOutcome::Lost) {
    errorLine(lost + "; it went away after the run's result, and the box may not have been reset");
    if (status == 0) status = 3;
  }
  if (status == 0 && report != nullptr && report->Failed()) status = 2;
  if (session.metrics() != nullptr && !session.metrics()->File().FirstError().empty()) {
    errorLine(session.metrics()->File().FirstError());
    if (status == 0) status = 2;
  }
  // The run went on to its end for the box's sake; the lines it lost are told now.
  if (const int e = out.WriteError(); e != 0) {
    errorLine("cannot write to standard output: " + std::string(std::strerror(e)) +
              "; the lines from there on are lost");
    if (status == 0) status = 2;
  }
  return status;
}

}  // namespace qz
