// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wall_clock.h"

#include <time.h>

namespace qz {

int64_t SystemWallClock::UnixMillis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace qz
