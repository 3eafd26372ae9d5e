// SPDX-License-Identifier: GPL-2.0-or-later
// Lines appended to a sink by a thread of their own, so that a line's write
// and sync run while the program goes on (through the wait that follows the
// line), and Join() makes sure that it is on the disk before the program
// moves past that wait.
#pragma once
#include <condition_variable>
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
  // by `threadName` (at most 15 characters) in ps and a core dump.
  explicit WriteBehind(LineSink& sink, std::function<void()> atThreadStart = nullptr,
                       const char* threadName = "qz-lines");
  ~WriteBehind() override;  // every line written first
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Waits for the line before, then hands this one over and returns at once.
  // False, with its error, when an earlier line failed and that has not been
  // told yet; this line is handed over all the same.
  bool Append(std::string_view line, std::string* error) override;
  // Waits until the line handed over last is written (at the end of a wait).
  void Join();
  // Join(), then false with the error of a line not told yet.
  bool Finish(std::string* error) override;

 private:
  void Work();
  // The failure not told yet, if any; mutex_ held.
  bool TakeError(std::string* error);

  LineSink& sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string line_;      // the line to write
  bool pending_ = false;  // line_ waits for the thread, or is being written
  bool stop_ = false;
  std::string error_;    // the first failure, until told
  bool failed_ = false;  // a line has failed: later failures are not told
  std::thread thread_;
};

}  // namespace qz
