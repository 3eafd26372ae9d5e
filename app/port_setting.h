// The port setting files "QZCHECK.dat" and "access.dat" in the current directory.
#pragma once
#include <optional>
#include <string_view>

namespace qz {

void ReadPortSetting();
void WritePortSetting();

// The first number of a setting file, scanned as a 16-bit hexadecimal value
// the way scanf's "%hx" does; nothing when no number stands there.
std::optional<unsigned short> ScanHexShort(std::string_view text);

}  // namespace qz
