// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_setting.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/program.h"
#include "platform/host/host.h"

namespace qz {

namespace {

// Reads the port index from two small text files and writes it back to both. PortSettingIndex lets
// each file in turn replace the index through TakeFrom, which accepts only a number that
// ScanHexShort can read. A missing or unusable file leaves the index as it was.
constexpr const char* kMainFile = "QZCHECK.dat";
constexpr const char* kAccessFile = "access.dat";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void TakeFrom(SettingFiles& files, const char* name, uint16_t* index) {
  auto content = files.Read(name);
  if (!content) return;
  auto value = ScanHexShort(*content);
  // PortIndex selects one of three ports, so a number above 2 is ignored just like a missing file.
  if (value && *value <= 2) *index = *value;
}

// "%hX\n" written in text mode: the DOS line end is CR LF.
std::string FormatSetting(uint16_t index) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%hX\r\n", static_cast<unsigned short>(index));
  return buf;
}

}  // namespace

std::optional<unsigned short> ScanHexShort(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The prefix is skipped only with a digit behind it: "0x2" gives 2, while "0x" alone is read as
  // the 0 before the x.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
      HexDigit(text[i + 2]) >= 0) {
    i += 2;
  }
  if (i >= text.size() || HexDigit(text[i]) < 0) return std::nullopt;
  // The value saturates just past 16 bits, however many digits follow.
  uint32_t value = 0;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
    // For "12345" the fifth digit makes 0x12345, which is cut to 0x10000; one more digit is cut to
    // the same value, so the 32 bits cannot overflow.
    value = std::min<uint32_t>(value * 16 + static_cast<uint32_t>(HexDigit(text[i])), 0x10000);
  }
  // scanf would wrap these around into 16 bits; they are out of range instead.
  if (value > 0xFFFF || (negative && value != 0)) return std::nullopt;
  return static_cast<unsigned short>(value);
}

uint16_t PortSettingIndex(SettingFiles& files, uint16_t current) {
  TakeFrom(files, kMainFile, &current);
  // Read last, so it wins: 1 in the first file and 2 here give 2, but 1 and 7 give 1.
  TakeFrom(files, kAccessFile, &current);
  return current;
}

void ReadPortSetting(Program& program) {
  program.settings.PortIndex = PortSettingIndex(program.host.files, program.settings.PortIndex);
}

bool WritePortSetting(Program& program) {
  const std::string line = FormatSetting(program.settings.PortIndex);
  bool saved = true;
  auto check = [&](const char* name, const std::string& failure) {
    if (failure.empty()) return;
    program.host.process.ReportAtExit(std::string("qzcheck: ") + name + " not saved: " + failure);
    saved = false;
  };
  // A failure here does not stop the second file from being written; each failure gets its own
  // line at the exit.
  check(kAccessFile, program.host.files.Update(kAccessFile, line));
  check(kMainFile, program.host.files.Write(kMainFile, line));
  return saved;
}

}  // namespace qz
