// SPDX-License-Identifier: GPL-2.0-or-later
// Comparing the words of the command line and of option values in any letter
// case: ASCII letters only, whatever the locale.
#pragma once
#include <string_view>

namespace qz {

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace qz
