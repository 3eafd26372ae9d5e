// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the end-to-end tests that run the real binary in tmux.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/sequence.h"
#include "tests/support/tmux.h"

namespace qz::test {

inline std::string QzcheckBinary() { return QZCHECK_BINARY; }

// What a healthy single run shows of the step table: the steps' count in the
// progress line ("step 2/10") and the result line, the last step's line, and
// its records (start, a record a step, the pass and the end).
inline const std::string kOfAllSteps = "/" + std::to_string(kSelfTestSteps);
inline const std::string kAllStepsOk = "PASS: " + std::to_string(kSelfTestSteps) + " steps OK";
inline const std::string kLastStepOk = std::string(SelfTestSequence[kSelfTestSteps - 1].caption) + " OK";
inline constexpr size_t kRecordsOfASingleRun = 1 + kSelfTestSteps + 1 + 1;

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
