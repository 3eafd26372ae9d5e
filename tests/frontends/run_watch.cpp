// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/frontends/run_watch.h"

#include "platform/ports/trace_format.h"

namespace qz::test {

// Passes each call on to inner_ first and then to Event, so conditions see the state after the
// call took effect. Event counts the trace line, remembers it as the last one and runs the actions
// whose conditions hold. Port reads and writes give an empty line: they aren't counted and they
// clear last_, but conditions are still checked.
void RunWatch::Out(uint16_t port, uint8_t value) {
  inner_.Out(port, value);
  Event({});
}
void RunWatch::In(uint16_t port, uint8_t value) {
  inner_.In(port, value);
  Event({});
}
void RunWatch::Delay(int units) {
  inner_.Delay(units);
  Event(TraceDelayLine(units));
}
void RunWatch::DelayLong() {
  inner_.DelayLong();
  Event(kTraceDelayLong);
}
void RunWatch::DelayShort() {
  inner_.DelayShort();
  Event(kTraceDelayShort);
}
void RunWatch::Tone(uint16_t divisor) {
  inner_.Tone(divisor);
  Event(TraceToneLine(divisor));
}

void RunWatch::When(Condition condition, std::function<void()> action) {
  pending_.push_back({std::move(condition), std::move(action)});
}

// Returns a slot that holds -1 until the shot is taken. Slots follow the order of registration,
// shots the order of firing.
size_t RunWatch::ShootWhen(Condition condition) {
  const size_t index = taken_.size();
  taken_.push_back(-1);
  When(std::move(condition), [this, index] {
    taken_[index] = static_cast<int>(shots.size());
    shots.push_back(video_);
  });
  return index;
}

// Holds only right after the nth occurrence, until the next event replaces last_.
RunWatch::Condition RunWatch::Nth(const std::string& line, int n) const {
  return [this, line, n] { return last_ == line && Count(line) == n; };
}

RunWatch::Condition RunWatch::Shows(const std::string& text, int firstRow, int lastRow) const {
  return [this, text, firstRow, lastRow] {
    for (int r = firstRow; r <= lastRow; ++r) {
      if (video_.RowText(r).find(text) != std::string::npos) return true;
    }
    return false;
  };
}

int RunWatch::Count(const std::string& line) const {
  auto it = counts_.find(line);
  return it == counts_.end() ? 0 : it->second;
}

void RunWatch::Event(std::string line) {
  if (!line.empty()) ++counts_[line];
  last_ = std::move(line);
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].condition()) {
      // Each action runs once. It is moved out and erased first, because it may call When and so
      // reallocate pending_. The index stays, as the next entry has slid into its place.
      auto action = std::move(pending_[i].action);
      pending_.erase(pending_.begin() + static_cast<long>(i));
      action();
    } else {
      ++i;
    }
  }
}

}  // namespace qz::test
