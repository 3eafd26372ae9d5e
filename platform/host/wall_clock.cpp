// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wall_clock.h"

#include <time.h>

#include <array>

namespace qz {

int64_t SystemWallClock::UnixMillis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::string LocalTimeText(int64_t unixMillis, const char* format) {
  const time_t seconds = static_cast<time_t>(unixMillis / 1000 - (unixMillis % 1000 < 0 ? 1 : 0));
  tzset();  // localtime_r need not read TZ itself
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  std::array<char, 128> buf{};
  // The format is the caller's: strftime takes no argument beyond the time, so none can mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const size_t n = strftime(buf.data(), buf.size(), format, &local);
#pragma GCC diagnostic pop
  return std::string(buf.data(), n);
}

}  // namespace qz
