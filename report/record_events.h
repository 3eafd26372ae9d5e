// SPDX-License-Identifier: GPL-2.0-or-later
// A box's records, read as they come from its self-test, told again as the
// engine's events to an observer: what a process that only reads another's
// report (the station) gives the observers the engine gives them itself. A
// failing step's register and values come back as its evidence (its check
// as Recorded), from which its suspect pins follow as the record names them.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selftest/engine.h"

namespace qz {

class RecordEvents {
 public:
  // `noAnswer`: told for the end of an attempt on which no box answered.
  RecordEvents(SelfTestEvents& events, std::function<void()> noAnswer)
      : events_{&events}, noAnswer_(std::move(noAnswer)) {}
  // Each event told to every one of `events`, in their order.
  RecordEvents(std::vector<SelfTestEvents*> events, std::function<void()> noAnswer)
      : events_(std::move(events)), noAnswer_(std::move(noAnswer)) {}

  // One whole record (a line, with or without its line end); a line that is
  // no record of ours is left out.
  void Take(std::string_view line);
  // A run was started and has not ended (its process ended without the end record).
  bool RunOpen() const { return runOpen_; }
  // The device the last start record named ("" without one).
  const std::string& device() const { return device_; }

 private:
  template <typename F>
  void Tell(F&& f) {
    for (SelfTestEvents* e : events_) f(*e);
  }
  std::vector<SelfTestEvents*> events_;
  std::function<void()> noAnswer_;
  bool runOpen_ = false;
  uint32_t pass_ = 0;  // the pass told started, 0: none
  std::string device_;
};

}  // namespace qz
