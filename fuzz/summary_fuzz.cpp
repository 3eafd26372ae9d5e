// SPDX-License-Identifier: GPL-2.0-or-later
// The reports' reader and summary on any bytes, cut into up to four files at
// each NUL: every line is a record or is named, the summary is plain text
// that ends with a line end and carries no byte that steers a terminal, the
// same input gives the same summary, and so does the input handed to the
// reader in pieces (of sizes the input's first byte chooses), in every form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "report/json_record.h"
#include "report/summary.h"
#include "report/summary_page.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<qz::ReportText> reports;
  size_t start = 0;
  while (reports.size() < 4) {
    const size_t nul = input.find('\0', start);
    const bool last = nul == std::string_view::npos || reports.size() == 3;
    reports.push_back(
        {"f" + std::to_string(reports.size()), input.substr(start, last ? std::string_view::npos : nul - start)});
    if (last) break;
    start = nul + 1;
  }
  uint64_t lines = 0;
  for (const qz::ReportText& r : reports) {
    size_t from = 0;
    while (from < r.text.size()) {
      const size_t end = r.text.find('\n', from);
      const std::string_view line =
          r.text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
      if (line.find_first_not_of(" \t\r") != std::string_view::npos) ++lines;
      std::string error;
      const bool parsed = qz::ParseJsonRecord(line, &error).has_value();
      Check(parsed == error.empty());
      if (end == std::string_view::npos) break;
      from = end + 1;
    }
  }
  const qz::ReportRuns runs = qz::ReadReports(reports);
  // A torn line with a record after it counts both as read and as named.
  Check(runs.lines.records + runs.lines.notRead >= lines);
  Check(runs.lines.notReadFirst.size() == std::min<uint64_t>(runs.lines.notRead, qz::kLinesNamed));
  const std::string text = qz::SummaryText(runs);
  Check(!text.empty() && text.back() == '\n');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    Check(c == '\n' || (u >= 0x20 && u != 0x7F));
  }
  Check(qz::SummaryText(qz::ReadReports(reports)) == text);
  const size_t piece = size > 0 ? 1 + data[0] % 17 : 1;
  qz::ReportRuns pieces;
  pieces.files = reports.size();
  for (const qz::ReportText& r : reports) {
    qz::ReportReader reader(r.name, [&](qz::RunSummary&& run) { pieces.runs.push_back(std::move(run)); });
    for (size_t at = 0; at < r.text.size(); at += piece) reader.Feed(r.text.substr(at, piece));
    reader.Finish();
    pieces.lines.Add(reader.Lines());
  }
  for (const qz::SummaryFormat f : {qz::SummaryFormat::Text, qz::SummaryFormat::Csv, qz::SummaryFormat::Json}) {
    Check(qz::SummaryText(pieces, f) == qz::SummaryText(runs, f));
  }
  std::string page;
  {
    const auto out = qz::MakeSummaryPage([&](std::string_view s) { page.append(s); }, {});
    qz::SummaryCollector collector({out.get()});
    for (const qz::RunSummary& run : runs.runs) collector.Add(run);
    collector.AddFile(runs.lines);
    collector.Finish();
  }
  Check(page.find("<script") == std::string::npos && page.find("</html>\n") == page.size() - 8);
  return 0;
}
