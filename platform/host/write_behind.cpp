// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/write_behind.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <utility>

#include "platform/host/signals.h"

namespace qz {

namespace {

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

WriteBehind::WriteBehind(LineSink& sink, std::function<void()> atThreadStart, const char* threadName, std::string name)
    : sink_(sink),
      name_(std::move(name)),
      behindLine_(name_ +
                  " cannot keep up with the run (its reader takes the records too slowly): the run "
                  "stopped with the box reset") {
  // The thread is born with every signal blocked but the crashes, so that the
  // terminating signals and the stops reach the program's own thread.
  sigset_t all, saved;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  thread_ = std::thread([this, start = std::move(atThreadStart), threadName] {
    pthread_setname_np(pthread_self(), threadName);
    if (start) start();
    Work();
  });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

WriteBehind::~WriteBehind() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return lines_.empty(); });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !lines_.empty() || stop_; });
    if (lines_.empty()) return;
    // The front line stays in place until written: the program appends at the back.
    const std::string& line = lines_.front();
    lock.unlock();
    std::string error;
    const bool ok = sink_.Append(line, &error);
    lock.lock();
    if (!ok && !failed_) {
      failed_ = true;
      error_ = std::move(error);
    }
    lines_.pop_front();
    changed_.notify_all();
  }
}

bool WriteBehind::Append(std::string_view line, std::string* error) {
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ok = TakeError(error);
    lines_.emplace_back(line);
    if (lines_.size() > kMaxQueued) RequestEndAtRest(behindLine_.c_str());
  }
  changed_.notify_all();
  return ok;
}

bool WriteBehind::WaitWritten(std::unique_lock<std::mutex>& lock) {
  const int64_t start = NowNs();
  while (!lines_.empty()) {
    const int64_t deadline = WritersDeadlineNs();
    const int64_t now = NowNs();
    if (deadline != 0 ? now >= deadline : now - start >= kAtRestWaitNs) {
      // At rest the run ends here; on the way out the lines left are lost.
      if (deadline == 0) RequestEndAtRest(behindLine_.c_str());
      return false;
    }
    // A signal's end comes first: it writes the end record within its own time.
    if (deadline == 0 && SignalPending()) return true;
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

void WriteBehind::Join() {
  if (StopsHeld() || Terminating()) return;  // never waits while the box is driven
  std::unique_lock<std::mutex> lock(mutex_);
  WaitWritten(lock);
}

bool WriteBehind::Finish(std::string* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool written = WaitWritten(lock);
  const size_t left = lines_.size();
  if (!TakeError(error)) return false;
  if (written || lostTold_) return true;
  lostTold_ = true;
  *error = name_ + ": its reader did not take " +
           (left == 1 ? std::string("the last record") : "the last " + std::to_string(left) + " records") +
           (WritersDeadlineNs() != 0 ? " within 0.06 s of the box's reset" : " within 10 s") + "; they are lost";
  return false;
}

bool WriteBehind::TakeError(std::string* error) {
  if (error_.empty()) return true;
  *error = std::move(error_);
  error_.clear();
  return false;
}

}  // namespace qz
