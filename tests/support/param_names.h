// SPDX-License-Identifier: GPL-2.0-or-later
// Names for the cases of parameterised tests, built from what each case holds, so
// that the listed test names read as the case and stay the same from run to run.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace qz::test {

// `text` as a test name: letters and digits kept, every run of anything else one
// '_', none at either end ("empty" when nothing is left).
inline std::string ParamName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "empty" : name;
}

// Upper-case hex with at least two digits, as port and register numbers are written.
inline std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace qz::test
