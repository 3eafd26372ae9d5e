// SPDX-License-Identifier: GPL-2.0-or-later
// A whole file read into memory, for the commands that read what an earlier
// run wrote (the report's summary).
#pragma once
#include <string>

namespace qz {

// Opens the file at `path` ("-": standard input) for reading a report,
// without blocking and without opening a device: a regular file of at most
// 2 GiB, a pipe or socket, or standard input on a terminal. A FIFO comes back
// non-blocking, so that its reader can tell at once that no process writes
// it. A descriptor (standard input's own for "-"), or -1 with one line,
// without line end, in *error.
int OpenReportForReading(const std::string& path, std::string* error);

// Reads the file at `path` ("-": standard input) into *text. On failure
// returns false with one line, without line end, in *error ("cannot read
// 'x': No such file or directory"); a FIFO that no process writes is refused
// at once.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error);

}  // namespace qz
