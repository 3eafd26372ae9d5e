// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wake_margin.h"

#include <algorithm>

namespace qz {

void WakeMargin::Observe(int64_t overshootNs) {
  seen_[next_] = overshootNs;
  next_ = (next_ + 1) % kWindow;
  count_ = std::min(count_ + 1, kWindow);

  // The overshoot that kCovered of every kWindow recent sleeps stay within.
  std::array<int64_t, kWindow> sorted = seen_;
  const size_t at = (count_ * kCovered + kWindow - 1) / kWindow - 1;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at),
                   sorted.begin() + static_cast<std::ptrdiff_t>(count_));
  marginNs_ = std::clamp(sorted[at], kMinNs, kMaxNs);
}

}  // namespace qz
