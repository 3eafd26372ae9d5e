#include "app/batch.h"

#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "app/state.h"
#include "link/port_link.h"
#include "platform/output_stream.h"
#include "platform/port_io.h"
#include "platform/services.h"
#include "qzcheck_version.h"
#include "selftest/batch_front_end.h"
#include "selftest/engine.h"
#include "selftest/report.h"

namespace qz {

namespace {

void ErrorLine(const std::string& line) { Sys().err->Write("qzcheck: " + line + "\n"); }

std::string Address(uint16_t base) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(base));
  return buf;
}

}  // namespace

int RunBatchSelfTest(const BatchOptions& options, const BatchWiring& wiring) {
  switch (StartupAtPort()) {
    case PortStartup::TooFast:
      IdlePort();
      ErrorLine("the machine is too fast for the delay calibration");
      return 1;
    case PortStartup::NoAnswer: {
      IdlePort();
      // The backend's reason when it knows one (no port there, a port it could not open).
      const std::string why = Sys().port->WhyNoAnswer(PortBase);
      ErrorLine("no programmer answers at " + Address(PortBase) + " (backend " + wiring.backend + "); " +
                (why.empty() ? "check the cable and the power, or choose the address with --address" : why));
      return 3;
    }
    case PortStartup::Ready:
      break;
  }

  BatchRunSettings settings;
  settings.mode = options.loop ? SelfTestMode::Loop : SelfTestMode::Single;
  settings.passes = options.loop ? options.passes : 0;
  settings.quiet = options.quiet;
  BatchFrontEnd lines(settings);
  if (wiring.report != nullptr) wiring.report->OnError([&lines](const std::string& e) { lines.Error(e); });
  if (wiring.duringWaits) wiring.duringWaits([&lines] { lines.RefreshProgress(); });

  SelfTestRun run;
  run.mode = settings.mode;
  run.quiet = options.quiet;
  run.frontEnd = &lines;
  run.record = wiring.report;
  const RunEnd end = RunSelfTestSequence(run);
  IdlePort();

  if (wiring.duringWaits) wiring.duringWaits(nullptr);
  if (wiring.report != nullptr) wiring.report->OnError(nullptr);
  int status = BatchExitStatus(end);
  if (status == 0 && wiring.report != nullptr && wiring.report->Failed()) status = 2;
  // The run went on to its end for the box's sake; the lines it lost are told now.
  if (const int e = Sys().out->WriteError(); e != 0) {
    ErrorLine("cannot write to standard output: " + std::string(std::strerror(e)) +
              "; the lines from there on are lost");
    if (status == 0) status = 2;
  }
  return status;
}

OpenedReport OpenReport(const std::string& path, const std::string& backend, const std::string& priority,
                        std::string* error) {
  OpenedReport report;
  report.file = AppendFile::Open(path, error);
  if (report.file) {
    report.records = std::make_unique<RunReport>(*report.file, ReportSource{kProgramVersion, backend, priority});
  }
  return report;
}

}  // namespace qz
