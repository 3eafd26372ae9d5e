// SPDX-License-Identifier: GPL-2.0-or-later
// Small readers of the test console's video memory for screen-level tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/terminal/video.h"

namespace qz::test {

inline uint8_t CharAt(const VideoMemory& v, int col, int row) { return v.At(col, row) & 0xFF; }
inline uint8_t AttrAt(const VideoMemory& v, int col, int row) { return v.At(col, row) >> 8; }

// Characters of screen row `row`, columns `from` to `to` inclusive.
inline std::string TextAt(const VideoMemory& v, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(CharAt(v, c, row)));
  return s;
}

// Every cell of the row span has the attribute.
inline ::testing::AssertionResult AttrSpan(const VideoMemory& v, int row, int from, int to, int attr) {
  for (int c = from; c <= to; ++c) {
    if (AttrAt(v, c, row) != attr) {
      return ::testing::AssertionFailure() << "cell (" << c << ", " << row << ") has attribute 0x" << std::hex
                                           << int{AttrAt(v, c, row)} << ", not 0x" << attr;
    }
  }
  return ::testing::AssertionSuccess();
}

// `text` padded with blanks on the right to `width` characters.
inline std::string Padded(const std::string& text, size_t width) {
  std::string s = text;
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Fills the screen with a pattern of varied characters and attributes.
inline void FillPattern(VideoMemory& v) {
  for (size_t i = 0; i < v.cells.size(); ++i) {
    v.cells[i] = static_cast<uint16_t>(((i * 37 + 11) % 256) << 8 | ((i * 13 + 5) % 256));
  }
}

}  // namespace qz::test
