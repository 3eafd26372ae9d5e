// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/write_behind.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace qz {

WriteBehind::WriteBehind(LineSink& sink, std::function<void()> atThreadStart, const char* threadName) : sink_(sink) {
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
    changed_.wait(lock, [this] { return !pending_; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;
    lock.unlock();
    std::string error;
    const bool ok = sink_.Append(line_, &error);
    lock.lock();
    if (!ok && !failed_) {
      failed_ = true;
      error_ = std::move(error);
    }
    pending_ = false;
    changed_.notify_all();
  }
}

bool WriteBehind::Append(std::string_view line, std::string* error) {
  bool ok;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    ok = TakeError(error);
    line_.assign(line);
    pending_ = true;
  }
  changed_.notify_all();
  return ok;
}

void WriteBehind::Join() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
}

bool WriteBehind::Finish(std::string* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  return TakeError(error);
}

bool WriteBehind::TakeError(std::string* error) {
  if (error_.empty()) return true;
  *error = std::move(error_);
  error_.clear();
  return false;
}

}  // namespace qz
