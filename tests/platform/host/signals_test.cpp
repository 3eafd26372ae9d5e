// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Every case runs in a death-test child: handlers and hooks are process-wide.
namespace qz {
namespace {

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

void Say(const char* s) {
  const ssize_t r = write(STDERR_FILENO, s, std::strlen(s));
  (void)r;
}
void HookA() { Say("[A]"); }
void HookB() {
  Say("[B]");
  RunCleanupHooks();  // from inside a hook: what already ran does not run again
}
void HookC() { Say("[C]"); }

TEST(CleanupHooks, RunLastFirstAndEachOnce) {
  EXPECT_EXIT(
      {
        AddCleanupHook(HookA);
        AddCleanupHook(HookB);
        AddCleanupHook(HookC);
        RunCleanupHooks();
        RunCleanupHooks();
        Say("|");
        AddCleanupHook(HookA);  // one added later runs on the next call
        RunCleanupHooks();
        _exit(0);
      },
      ExitedWithCode(0), "^\\[C\\]\\[B\\]\\[A\\]\\|\\[A\\]$");
}

// The way the program's handler ends: a second signal soon after the first
// and a call of the safe point from inside change nothing.
void EndingHandler(int sig) {
  char text[64];
  std::snprintf(text, sizeof text, "[handler %d pending=%d]", sig, SignalPending() ? 1 : 0);
  Say(text);
  CheckPendingSignals();
  raise(SIGINT);
  Say("[still]");
  RunCleanupHooks();
  _exit(128 + sig);
}

// Every signal whose default action ends the process, crashes aside.
std::vector<int> TerminatingSignalList() {
  std::vector<int> list = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2,
                           SIGIO,   SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
  return list;
}

TEST(TerminatingSignals, RunTheHandlerAtTheNextSafePoint) {
  for (int sig : TerminatingSignalList()) {
    const std::string expected = "^\\[pending\\]\\[handler " + std::to_string(sig) + " pending=0\\]\\[still\\]\\[A\\]$";
    EXPECT_EXIT(
        {
          InstallSignalHandlers();
          SetTerminationHandler(EndingHandler);
          AddCleanupHook(HookA);
          if (SignalPending()) _exit(50);
          raise(sig);  // only noted: the program goes on to its next safe point
          Say(SignalPending() ? "[pending]" : "[lost]");
          CheckPendingSignals();
          _exit(51);
        },
        ExitedWithCode(128 + sig), expected)
        << "signal " << sig;
  }
}

// PIPE and XFSZ that the kernel raises for a failed write of our own are not
// taken (the write reports it); the same signals from elsewhere are.
void FailOwnWrites() {
  InstallSignalHandlers();
  int fds[2];
  if (pipe(fds) != 0) _exit(52);
  close(fds[0]);
  const bool epipe = write(fds[1], "x", 1) < 0 && errno == EPIPE;
  char path[] = "/tmp/qzsigXXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit before = limit;
  limit.rlim_cur = 1;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool efbig = fd >= 0 && write(fd, "xy", 2) == 1 && write(fd, "z", 1) < 0 && errno == EFBIG;
  setrlimit(RLIMIT_FSIZE, &before);  // the death test's report is a file too
  Say(epipe ? "[epipe]" : "[no epipe]");
  Say(efbig ? "[efbig]" : "[no efbig]");
  Say(SignalPending() ? "[pending]" : "[none]");
  _exit(7);
}

void SignalledByAnotherProcess(int sig) {
  InstallSignalHandlers();
  const pid_t self = getpid();
  const pid_t sender = fork();
  if (sender == 0) {
    kill(self, sig);
    _exit(0);
  }
  waitpid(sender, nullptr, 0);
  Say(SignalPending() ? "[pending]" : "[none]");
  CheckPendingSignals();
  _exit(7);
}

// PIPE and XFSZ that the kernel raises for a failed write of our own are not
// taken (the write reports it); the same signals from elsewhere are.
TEST(TerminatingSignals, PipeAndFileSizeOfOurOwnWritesAreLeftToTheWrite) {
  EXPECT_EXIT(FailOwnWrites(), ExitedWithCode(7), "^\\[epipe\\]\\[efbig\\]\\[none\\]$");
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    EXPECT_EXIT(SignalledByAnotherProcess(sig), ExitedWithCode(128 + sig), "^\\[pending\\]$")
        << "signal " << sig << " from another process";
  }
}

void ReturningHandler(int) { Say("[returned]"); }

TEST(TerminatingSignals, WithoutHandlerOrWhenItReturnsCleanupAndExitStatus) {
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        AddCleanupHook(HookA);
        raise(SIGHUP);
        CheckPendingSignals();
        _exit(51);
      },
      ExitedWithCode(128 + SIGHUP), "^\\[A\\]$");
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        SetTerminationHandler(ReturningHandler);
        AddCleanupHook(HookA);
        raise(SIGTERM);
        CheckPendingSignals();
        _exit(51);
      },
      ExitedWithCode(128 + SIGTERM), "^\\[returned\\]\\[A\\]$");
}

TEST(TerminatingSignals, InterruptBlockingCalls) {
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        alarm(10);  // a read restarted after the signal would hang: fail instead
        int fds[2];
        if (pipe(fds) != 0) _exit(52);
        const pid_t parent = getpid();
        if (fork() == 0) {
          // Keeps signalling until the parent has gone.
          for (int i = 0; i < 500 && getppid() == parent; ++i) {
            kill(parent, SIGTERM);
            usleep(10000);
          }
          _exit(0);
        }
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) Say("[eintr]");
        CheckPendingSignals();
        _exit(53);
      },
      ExitedWithCode(128 + SIGTERM), "^\\[eintr\\]$");
}

void StuckHandler(int) {
  Say("[stuck]");
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 2;
  deadline.tv_nsec += 200'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
  }
  raise(SIGINT);  // the operator presses ^C again: this must end it
  Say("[hung]");
  _exit(1);
}

TEST(TerminatingSignals, SecondSignalEndsAHandlerStuckForLong) {
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        SetTerminationHandler(StuckHandler);
        AddCleanupHook(HookA);
        raise(SIGTERM);
        CheckPendingSignals();
        _exit(51);
      },
      ExitedWithCode(128 + SIGINT), "^\\[stuck\\]\\[A\\]$");
}

void Crash(int sig) {
  rlimit noCore{};
  setrlimit(RLIMIT_CORE, &noCore);
  InstallSignalHandlers();
  AddCleanupHook(HookA);
  AddCleanupHook(HookC);
  raise(sig);
  _exit(0);
}

void HookX() { Say("[X]"); }

TEST(CrashSignals, RunCleanupThenDieOfTheSignal) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) {
    EXPECT_EXIT(Crash(sig), KilledBySignal(sig), "^\\[C\\]\\[A\\]$") << "signal " << sig;
  }
}

// The box's emergency reset comes before the clean-up restores the terminal.
TEST(CrashSignals, TheCrashHookRunsFirst) {
  for (int sig : {SIGSEGV, SIGABRT}) {
    EXPECT_EXIT(
        {
          SetCrashHook(HookX);
          Crash(sig);
        },
        KilledBySignal(sig), "^\\[X\\]\\[C\\]\\[A\\]$")
        << "signal " << sig;
  }
}

TEST(Stops, HoldAndResumeCount) {
  EXPECT_FALSE(StopsHeld());
  HoldStops(true);
  EXPECT_TRUE(StopsHeld());
  HoldStops(false);
  EXPECT_FALSE(StopsHeld());
  const uint32_t before = ResumeCount();
  NoteResumed();
  EXPECT_EQ(ResumeCount(), before + 1);
}

}  // namespace
}  // namespace qz
