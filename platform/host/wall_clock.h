// SPDX-License-Identifier: GPL-2.0-or-later
// The time of day, for the times written into records.
#pragma once
#include <cstdint>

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

}  // namespace qz
