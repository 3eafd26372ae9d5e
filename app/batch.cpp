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
#include "report/report.h"
#include "selftest/engine.h"

namespace qz {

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
      // The backend's reason when it knows one: a port that cannot be had
      // (none at the address, one it could not open) is told from a port
      // on which no box answers.
      const bool noPort = !link.port().WhyNoPort(link.PortBase).empty();
      const std::string why = link.port().WhyNoAnswer(link.PortBase);
      const std::string where =
          PortAddressText(link.PortBase) + " (backend " + std::string(session.backend().name) + "); ";
      const std::string reason =
          noPort ? why
                 : "no programmer answers at " + where +
                       (why.empty() ? "check the cable and the power, or choose the address with --address" : why);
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

}  // namespace qz
