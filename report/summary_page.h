// SPDX-License-Identifier: GPL-2.0-or-later
// The summary as one self-contained HTML page for the line's supervisor
// (qzcheck --summary --html=FILE): the boxes and their verdicts first, then
// the totals, the sockets and the runs.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/summary.h"

namespace qz {

// What the page says of itself, beside what the reports hold.
struct SummaryPageFacts {
  int64_t madeUnixMillis = 0;      // when it was made
  std::string version;             // of the qzcheck that made it
  std::vector<std::string> files;  // the reports it was made from, as given ("-": standard input)
  bool allSockets = false;         // every box's socket drawn, not only those of boxes that failed
  // A time in the reader's local time, written by strftime's format; none: the times as the reports give them.
  std::function<std::string(int64_t unixMillis, const char* format)> localTime;
};

// The page's writer; what it writes goes to `write` in pieces.
std::unique_ptr<SummaryOutput> MakeSummaryPage(SummaryOutput::Write write, SummaryPageFacts facts);

}  // namespace qz
