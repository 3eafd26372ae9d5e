// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary FILE...: the reports read and summed up, with no port
// and no terminal. The files are read at once, each by a thread of its own
// (as many as there are cores); their runs are summed up in the order of
// the files, so that the summary is the same however the threads go.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/read_file.h"
#include "platform/host/wall_clock.h"
#include "report/summary.h"

namespace qz {

struct SummaryOptions {
  SummaryFormat format = SummaryFormat::Text;
  std::string pagePath;     // --html=FILE, empty for none
  unsigned threads = 0;     // readers at once; 0: one a core
  bool allSockets = false;  // --sockets=all: the page draws every box's socket, not only those that failed
};

struct SummaryIo {
  std::function<std::unique_ptr<ByteSource>(const std::string& path, std::string* error)> open = OpenForReading;
  std::function<std::unique_ptr<ByteSink>(const std::string& path, std::string* error)> create = CreateOutputFile;
  // Standard output: false with an error line when it cannot take the text.
  std::function<bool(std::string_view text, std::string* error)> out;
  // One line for standard error, without line end.
  std::function<void(const std::string& line)> error;
  // The time of day the page is made at, and a time in this host's local time (strftime's format).
  std::function<int64_t()> now = [] { return SystemWallClock().UnixMillis(); };
  std::function<std::string(int64_t unixMillis, const char* format)> localTime = LocalTimeText;
};

// The exit status: 0 every run read passed; 1 a run failed, was void or was
// cut short, or no run was read; 2 a file could not be read (or the output
// or the page not written), the others summed up all the same.
int SummaryCommand(const std::vector<std::string>& paths, const SummaryOptions& options, const SummaryIo& io);

}  // namespace qz
