// SPDX-License-Identifier: GPL-2.0-or-later
// The reports' reader and summary on any bytes, cut into up to four files at
// each NUL: every line is a record or is named, the summary is plain text
// that ends with a line end and carries no byte that steers a terminal, and
// the same input gives the same summary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "selftest/json_record.h"
#include "selftest/summary.h"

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
  Check(runs.records + runs.notRead >= lines);
  Check(runs.notReadFirst.size() == std::min<uint64_t>(runs.notRead, qz::kLinesNamed));
  const std::string text = qz::SummaryText(runs);
  Check(!text.empty() && text.back() == '\n');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    Check(c == '\n' || (u >= 0x20 && u != 0x7F));
  }
  Check(qz::SummaryText(qz::ReadReports(reports)) == text);
  return 0;
}
