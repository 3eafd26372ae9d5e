// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/summary_command.h"

#include "selftest/summary.h"

namespace qz {

SummaryOutcome RunSummary(const std::vector<std::string>& paths, const WholeFileReader& read) {
  SummaryOutcome outcome;
  std::vector<std::string> texts;
  std::vector<std::string> names;
  texts.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string text, error;
    if (!read(path, &text, &error)) {
      outcome.errors.push_back(error);
      // An unreadable file is skipped with its error kept; the status stays 0 if another file
      // holds a run.
      continue;
    }
    // Text and name are pushed together, so names[i] belongs to texts[i] below.
    texts.push_back(std::move(text));
    names.push_back(path == "-" ? "stdin" : path);
  }
  std::vector<ReportText> reports;
  for (size_t i = 0; i < texts.size(); ++i) reports.push_back({names[i], texts[i]});
  const ReportRuns runs = ReadReports(reports);
  outcome.text = SummaryText(runs);
  if (runs.runs.empty()) {
    // Set before the next line adds its own message, so that message cannot turn status 1 into 2.
    outcome.status = outcome.errors.empty() ? 1 : 2;
    if (outcome.errors.empty()) outcome.errors.push_back("no run in the reports: no start record was read");
  }
  return outcome;
}

}  // namespace qz
