// SPDX-License-Identifier: GPL-2.0-or-later
// Watches a self-test run through its trace: at each port access, wait or
// tone it checks the conditions a test has set and, at the first event at
// which one holds, runs its action once (a picture of the screen, a key
// typed, the box swapped...).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ports/trace.h"
#include "platform/terminal/video.h"
#include "tests/support/fakes.h"

namespace qz::test {

class RunWatch : public Trace {
 public:
  // Forwards every event to `inner` (lines keep their usual format there).
  RunWatch(RecordingTrace& inner, VideoMemory& video) : inner_(inner), video_(video) {}

  void Out(uint16_t port, uint8_t value) override;
  void In(uint16_t port, uint8_t value) override;
  void Delay(int units) override;
  void DelayLong() override;
  void DelayShort() override;
  void Tone(uint16_t divisor) override;

  using Condition = std::function<bool()>;
  void When(Condition condition, std::function<void()> action);
  // A picture of the screen at the first event at which the condition holds;
  // the returned index points into shots once it is taken.
  size_t ShootWhen(Condition condition);
  std::vector<VideoMemory> shots;
  bool Shot(size_t index) const { return index < taken_.size() && taken_[index] >= 0; }
  const VideoMemory& ShotAt(size_t index) const { return shots[static_cast<size_t>(taken_[index])]; }

  // Conditions: the event just recorded is the n-th of this line (lines of
  // waits and tones only, such as "delay 200" or "tone 2E9C").
  Condition Nth(const std::string& line, int n) const;
  // The screen shows the text somewhere in the rows given.
  Condition Shows(const std::string& text, int firstRow = 0, int lastRow = kScreenRows - 1) const;
  int Count(const std::string& line) const;
  // The event just recorded is this line.
  bool IsLast(const std::string& line) const { return last_ == line; }

 private:
  void Event(std::string line);
  struct Pending {
    Condition condition;
    std::function<void()> action;
  };
  RecordingTrace& inner_;
  VideoMemory& video_;
  std::vector<Pending> pending_;
  std::vector<int> taken_;
  std::map<std::string, int> counts_;
  std::string last_;
};

}  // namespace qz::test
