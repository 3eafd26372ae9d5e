// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wake_margin.h"

#include <algorithm>

namespace qz {

void WakeMargin::Observe(int64_t overshootNs) {
  // The sorted window loses the sample the ring drops and takes the new one,
  // the entries between the two places moving up or down by one.
  int64_t* const begin = sorted_.data();
  int64_t* end = begin + count_;
  if (count_ == kWindow) {
    int64_t* gone = std::lower_bound(begin, end, seen_[next_]);
    std::copy(gone + 1, end, gone);
    --end;
  } else {
    ++count_;
  }
  int64_t* place = std::upper_bound(begin, end, overshootNs);
  std::copy_backward(place, end, end + 1);
  *place = overshootNs;
  seen_[next_] = overshootNs;
  next_ = (next_ + 1) % kWindow;

  // The overshoot that kCovered of every kWindow recent sleeps stay within.
  const size_t at = (count_ * kCovered + kWindow - 1) / kWindow - 1;
  marginNs_ = std::clamp(sorted_[at], kMinNs, kMaxNs);
}

}  // namespace qz
