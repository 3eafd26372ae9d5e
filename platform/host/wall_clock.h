// SPDX-License-Identifier: GPL-2.0-or-later
// The time of day, for the times written into records.
#pragma once
#include <cstdint>
#include <string>

namespace qz {

class WallClock {
 public:
  virtual ~WallClock() = default;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t UnixMillis() = 0;
};

// CLOCK_REALTIME.
class SystemWallClock : public WallClock {
 public:
  int64_t UnixMillis() override;
};

// A time as this host's local time (its TZ, else /etc/localtime), written by
// strftime's FORMAT: "%Y-%m-%d %H:%M:%S %Z" gives "2026-12-23 21:00:00 CET".
std::string LocalTimeText(int64_t unixMillis, const char* format);

}  // namespace qz
