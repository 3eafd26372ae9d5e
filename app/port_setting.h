// SPDX-License-Identifier: GPL-2.0-or-later
// The port setting files "QZCHECK.dat" and "access.dat" in the current directory.
#pragma once
#include <optional>
#include <string_view>

namespace qz {

class Program;

class SettingFiles;

// The port index the files choose (access.dat wins over QZCHECK.dat), else `current`.
uint16_t PortSettingIndex(SettingFiles& files, uint16_t current);
// Sets the program's PortIndex from the files.
void ReadPortSetting(Program& program);
// False when a file could not be saved; the reason is reported at the exit.
bool WritePortSetting(Program& program);

// The first number of a setting file, scanned as a 16-bit hexadecimal value
// the way scanf's "%hx" does; nothing when no number stands there, and
// nothing for a negative number or one past 16 bits, which scanf would wrap.
std::optional<unsigned short> ScanHexShort(std::string_view text);

}  // namespace qz
