// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wake_margin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/param_names.h"

namespace qz {
namespace {

// A spell of equal overshoots; the spells are fed in order.
struct Spell {
  size_t times;
  int64_t ns;
};

struct MarginCase {
  std::string name;
  std::vector<Spell> overshoots;
  int64_t marginNs;
};

void PrintTo(const MarginCase& c, std::ostream* os) {
  *os << c.name << ":";
  for (const Spell& r : c.overshoots) *os << " " << r.times << " x " << r.ns << " ns";
  *os << " -> " << c.marginNs << " ns";
}

class WakeMarginTest : public ::testing::TestWithParam<MarginCase> {};

TEST_P(WakeMarginTest, CoversTheQuickestOfTheRecentOvershootsWithinItsBounds) {
  const MarginCase& c = GetParam();
  WakeMargin margin;
  for (const Spell& r : c.overshoots) {
    for (size_t i = 0; i < r.times; ++i) margin.Observe(r.ns);
  }
  EXPECT_EQ(margin.Ns(), c.marginNs);
}

constexpr size_t kWindow = WakeMargin::kWindow;
constexpr size_t kCovered = WakeMargin::kCovered;

INSTANTIATE_TEST_SUITE_P(
    Overshoots, WakeMarginTest,
    ::testing::Values(MarginCase{"no sleep yet", {}, WakeMargin::kStartNs},
                      MarginCase{"steady 80 us", {{kWindow, 80'000}}, 80'000},
                      MarginCase{"a first sleep", {{1, 60'000}}, 60'000},
                      // kCovered of kWindow at 50 us: the slower rest are left late
                      MarginCase{"a quick share", {{kCovered, 50'000}, {kWindow - kCovered, 2'000'000}}, 50'000},
                      // one quick sleep fewer than the share: the margin takes the bound
                      MarginCase{"less than a quick share",
                                 {{kCovered - 1, 50'000}, {kWindow - kCovered + 1, 2'000'000}},
                                 WakeMargin::kMaxNs},
                      MarginCase{"sleeps that end at once", {{kWindow, 1'000}}, WakeMargin::kMinNs},
                      MarginCase{"early returns", {{kWindow, -20'000}}, WakeMargin::kMinNs},
                      // the window forgets: a loaded spell, then a quiet one
                      MarginCase{"load then quiet", {{kWindow, 3'000'000}, {kWindow, 20'000}}, 20'000},
                      MarginCase{"quiet then load", {{kWindow, 20'000}, {kWindow - kCovered + 1, 90'000}}, 90'000},
                      MarginCase{"quiet then some load", {{kWindow, 20'000}, {kWindow - kCovered, 90'000}}, 20'000},
                      // ordered 1..64 us: the kCovered-th smallest
                      MarginCase{"a spread",
                                 [] {
                                   std::vector<Spell> v;
                                   for (int64_t i = 64; i >= 1; --i) v.push_back({1, i * 1'000});
                                   return v;
                                 }(),
                                 static_cast<int64_t>(kCovered) * 1'000}),
    [](const ::testing::TestParamInfo<MarginCase>& info) { return test::ParamName(info.param.name); });

// The margin kept from one sample to the next is the one worked out afresh
// from the window: a long spell of scattered overshoots, with repeats and
// early returns, so that the sample dropped and the one taken land anywhere.
TEST(WakeMargin, FollowsTheShareOfTheWindowSampleBySample) {
  WakeMargin margin;
  std::array<int64_t, WakeMargin::kWindow> window{};
  uint64_t state = 12345;
  for (size_t i = 0; i < 20 * WakeMargin::kWindow; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const int64_t ns = static_cast<int64_t>((state >> 33) % 64) * 5'000 - 20'000;
    margin.Observe(ns);
    window[i % WakeMargin::kWindow] = ns;
    const size_t count = std::min(i + 1, WakeMargin::kWindow);
    std::array<int64_t, WakeMargin::kWindow> sorted = window;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count));
    const size_t at = (count * WakeMargin::kCovered + WakeMargin::kWindow - 1) / WakeMargin::kWindow - 1;
    ASSERT_EQ(margin.Ns(), std::clamp(sorted[at], WakeMargin::kMinNs, WakeMargin::kMaxNs)) << "after sample " << i;
  }
}

}  // namespace
}  // namespace qz
