// SPDX-License-Identifier: GPL-2.0-or-later
// A file that readers must only ever see whole (the metrics file a collector
// reads at any time): written under a temporary name in the same folder,
// then renamed over the old one.
#pragma once
#include <string>
#include <string_view>

namespace qz {

// Writes `text` as the file at `path`, replacing it in one rename. The
// temporary file is ".NAME.tmp-PID" beside it (a name that a collector of
// *.prom files skips), opened as the program's other output files are
// (OpenOutputFile) and never left behind. False with one line, without line
// end, in *error.
bool ReplaceFileWhole(const std::string& path, std::string_view text, std::string* error);

}  // namespace qz
