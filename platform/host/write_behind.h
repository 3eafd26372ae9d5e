// SPDX-License-Identifier: GPL-2.0-or-later
// Lines appended to a sink by a thread of their own, so that a line's write
// and sync run while the program goes on (through the wait that follows the
// line), and Join() makes sure that it is on the disk before the program
// moves past that wait. The program never waits for the sink while the box
// is driven; a sink that cannot keep up ends the run once the box is at rest.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/host/append_file.h"

namespace qz {

class WriteBehind : public LineSink {
 public:
  // Lines go to `sink` (an AppendFile: one write and a sync each), one at a
  // time, in order. The thread takes no signal but the crashes; it runs
  // `atThreadStart` first, if given (to take the run's scheduling). It goes
  // by `threadName` (at most 15 characters) in ps and a core dump. `name`
  // names the sink in the lines that say it fell behind ("report file 'r'").
  explicit WriteBehind(LineSink& sink, std::function<void()> atThreadStart = nullptr,
                       const char* threadName = "qz-lines", std::string name = "the lines' file");
  ~WriteBehind() override;  // every line written first
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands the line over and returns at once, never waiting for the lines
  // before it; more than kMaxQueued lines waiting ask the run to end at rest
  // (RequestEndAtRest). False, with its error, when an earlier line failed
  // and that has not been told yet.
  bool Append(std::string_view line, std::string* error) override;
  // At the end of a wait: the lines handed over are written. While the box is
  // driven (stops held) or the program ends it never waits; at rest it waits
  // up to kAtRestWait, and a sink still behind then ends the run. A
  // terminating signal ends the wait at once.
  void Join();
  // Waits as Join does, at rest and on the way out alike, on the way out only
  // within the writers' short time (LimitWriters); false with the error of a
  // line not told yet, or with the lines given up.
  bool Finish(std::string* error) override;

  static constexpr size_t kMaxQueued = 64;
  static constexpr int64_t kAtRestWaitNs = 10'000'000'000;

 private:
  void Work();
  // Waits until every line handed over is written, within the bounds; false
  // when it gave up with lines left. `lock` holds mutex_.
  bool WaitWritten(std::unique_lock<std::mutex>& lock);
  // The failure not told yet, if any; mutex_ held.
  bool TakeError(std::string* error);

  LineSink& sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;  // handed over, not yet written; the front one is being written
  bool stop_ = false;
  std::string error_;    // the first failure, until told
  bool failed_ = false;  // a line has failed: later failures are not told
  std::string name_;
  std::string behindLine_;  // the line that ends the run at rest
  bool lostTold_ = false;   // the lines given up at the end have been told
  std::thread thread_;
};

}  // namespace qz
