// SPDX-License-Identifier: GPL-2.0-or-later
// The ids of self-test runs: fixed-width hex, and never the same twice.
#include "platform/host/run_id.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace qz {
namespace {

TEST(RunId, IsSixteenLowerCaseHexDigits) {
  EXPECT_EQ(RunIdText(0), "0000000000000000");
  EXPECT_EQ(RunIdText(0xC0FFEE), "0000000000c0ffee");
  EXPECT_EQ(RunIdText(0xFEDCBA9876543210u), "fedcba9876543210");
  EXPECT_TRUE(std::regex_match(NewRunId(), std::regex("[0-9a-f]{16}")));
}

TEST(RunId, ThousandsOfRunsGetThousandsOfIds) {
  std::set<std::string> ids;
  for (int i = 0; i < 5000; ++i) ids.insert(NewRunId());
  EXPECT_EQ(ids.size(), 5000u);
}

}  // namespace
}  // namespace qz
