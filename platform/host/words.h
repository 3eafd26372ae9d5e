// SPDX-License-Identifier: GPL-2.0-or-later
// A text's words filled into lines of a width.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Bytes, one screen cell each on the PC's text screen.
inline size_t Bytes(std::string_view text) { return text.size(); }

// The words of `text` (what lies between single blanks) in lines of at most
// `width`, as `measure` counts: the first word starts the first line, each
// other word goes on after one blank where it fits and starts a line where it
// does not, so that a word longer than `width` stands on a line of its own.
inline std::vector<std::string> WrapWords(std::string_view text, size_t width,
                                          size_t (*measure)(std::string_view) = Bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (lines.empty() || measure(lines.back()) + 1 + measure(word) > width) {
      lines.emplace_back(word);
    } else {
      lines.back() += ' ';
      lines.back() += word;
    }
  }
  return lines;
}

}  // namespace qz
