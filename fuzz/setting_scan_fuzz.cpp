// SPDX-License-Identifier: GPL-2.0-or-later
// The setting-file scanner against the C library's "%hX": wherever scanf
// reads a value in range (0 to 0xFFFF, not negative) the scanner reads the
// same, and it reads nothing where scanf finds no number or would wrap one.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/port_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What a file holds up to the first NUL, which ends the text for scanf.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const auto ours = qz::ScanHexShort(text);

  unsigned short scanned = 0;
  const bool found = std::sscanf(text.c_str(), "%hX", &scanned) == 1;
  // The number unwrapped, by strtoul's rules (those of "%X"): its range.
  errno = 0;
  char* end = nullptr;
  const unsigned long wide = std::strtoul(text.c_str(), &end, 16);
  const bool overflow = errno == ERANGE;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const bool negative = i < text.size() && text[i] == '-' && wide != 0;
  const bool inRange = found && !overflow && !negative && wide <= 0xFFFF;

  if (inRange) {
    if (!ours || *ours != scanned) std::abort();
  } else if (ours) {
    std::abort();
  }
  return 0;
}
