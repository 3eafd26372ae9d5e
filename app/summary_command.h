// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary FILE...: the reports read and summed up, with no port
// and no terminal.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qz {

struct SummaryOutcome {
  std::string text;                 // for standard output
  std::vector<std::string> errors;  // one line each (no line end) for standard error
  int status = 0;                   // 0 a run was read; 1 none in the files; 2 none, and a file could not be read
};

// Reads a file's whole text, or gives false and one error line.
using WholeFileReader = std::function<bool(const std::string& path, std::string* text, std::string* error)>;

SummaryOutcome RunSummary(const std::vector<std::string>& paths, const WholeFileReader& read);

}  // namespace qz
