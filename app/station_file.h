// SPDX-License-Identifier: GPL-2.0-or-later
// The station's file of boxes (--station=FILE): a line a box, "LABEL PORT",
// PORT in the forms of QZCHECK_PORT; lines starting with # and blank lines
// are skipped. The whole file is checked before any box is touched.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/port_backend.h"

namespace qz {

struct StationBox {
  std::string label;  // as --label takes it
  std::string port;   // a value of QZCHECK_PORT
  size_t line = 0;    // where FILE names it (1-based)
};

// The most boxes a station runs, and the longest file it reads.
inline constexpr size_t kMaxStationBoxes = 64;
inline constexpr size_t kMaxStationFileBytes = 64 * 1024;

// The boxes of `text`, the contents of the file `fileName`: the label is what
// comes before the line's last run of blanks (it may hold blanks), the port
// what follows it; blanks around both are dropped. The port is checked
// against `backends`, the table QZCHECK_PORT chooses from. On a bad line
// returns nothing and puts one line in *error, without line end, that starts
// with "FILE:LINE: ".
std::optional<std::vector<StationBox>> ParseStationFile(std::string_view fileName, std::string_view text,
                                                        PortBackends backends, std::string* error);

}  // namespace qz
