// The port setting files "QZCHECK.dat" and "access.dat" in the current directory.
#pragma once
#include <optional>
#include <string_view>

namespace qz {

void ReadPortSetting();
// False when a file could not be saved; the reason is reported at the exit.
bool WritePortSetting();

// The first number of a setting file, scanned as a 16-bit hexadecimal value
// the way scanf's "%hx" does; nothing when no number stands there, and
// nothing for a negative number or one past 16 bits, which scanf would wrap.
std::optional<unsigned short> ScanHexShort(std::string_view text);

}  // namespace qz
