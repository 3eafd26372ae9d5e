// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the end-to-end tests that run the real binary in tmux.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace qz::test {

inline std::string QzcheckBinary() { return QZCHECK_BINARY; }

#define QZ_REQUIRE_TMUX()                                                            \
  do {                                                                               \
    if (!::qz::test::TmuxSession::Available()) GTEST_SKIP() << "tmux not installed"; \
  } while (0)

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace qz::test
