// SPDX-License-Identifier: GPL-2.0-or-later
// A whole file read into memory, for the commands that read what an earlier
// run wrote (the report's summary).
#pragma once
#include <string>

namespace qz {

// Reads the file at `path` ("-": standard input) into *text. On failure
// returns false with one line, without line end, in *error ("cannot read
// 'x': No such file or directory").
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error);

}  // namespace qz
