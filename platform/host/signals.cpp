// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace qz {

namespace {

constexpr int kMaxHooks = 32;
std::atomic<CleanupHook> hooks[kMaxHooks];
std::atomic<int> hookCount{0};
std::atomic<CleanupHook> crashHook{nullptr};
// The thread handling a crash (0: none), so that a crash of another thread
// meanwhile waits and one of the handler itself ends the process at once.
std::atomic<int> crashThread{0};
// The threads parked for it, so that it waits for none of them.
constexpr int kMaxParked = 16;
std::atomic<int> parkedThreads[kMaxParked];
std::atomic<int> parkedCount{0};

std::atomic<TerminationHandler> terminationHandler{nullptr};
// The terminating signal waiting for the next safe point (0: none).
std::atomic<int> pendingSignal{0};
// Set while the termination handler runs, with its start on the monotonic clock.
std::atomic<bool> inHandler{false};
std::atomic<int64_t> handlerStartNs{0};
// A second terminating signal this long into the handler ends the program at once.
constexpr int64_t kHandlerPatienceNs = 2'000'000'000;
// The line of a writer that fell behind (null: none), and the writers' deadline (0: none).
std::atomic<const char*> endAtRest{nullptr};
std::atomic<int64_t> writersDeadlineNs{0};

std::atomic<bool> stopsHeld{false};
std::atomic<bool> stopRequest{false};
std::atomic<StopAction> stopAction{nullptr};
std::atomic<uint32_t> resumes{0};
std::atomic<bool> continued{false};
// While set, SIGINT and SIGQUIT from the terminal are the started program's.
std::atomic<bool> interruptsToProgram{false};

// Bit sig - 1 set: the signal was ignored at start. Read once, before any
// disposition is changed.
std::atomic<bool> startLooked{false};
std::atomic<uint64_t> ignoredAtStart{0};

// Every signal whose default action ends the process, but for the crashes and
// the real-time signals (added at run time: their range is the C library's).
constexpr int kTerminatingSignals[] = {
    SIGTERM,   SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGIO, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
bool installed = false;

// Room to run the clean-up even when the crash was a stack overflow.
alignas(16) char alternateStack[64 * 1024];

static_assert(std::atomic<CleanupHook>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<StopAction>::is_always_lock_free);

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Signal 0: the end at rest that a writer asked for.
[[noreturn]] void CleanupAndExit(int sig) {
  LimitWriters();
  RunCleanupHooks();
  _exit(sig == 0 ? 2 : 128 + sig);
}

// The kernel raises PIPE and XFSZ in the process whose write failed, as a
// kill(2) from itself; another process's kill, sigqueue or raise() differs.
bool RaisedByOwnWrite(int sig, const siginfo_t* info) {
  return (sig == SIGPIPE || sig == SIGXFSZ) && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid();
}

// The terminal's SIGINT and SIGQUIT are sent by the kernel; kill(2) from a
// process tells its sender.
bool FromTheTerminal(const siginfo_t* info) { return info != nullptr && info->si_code == SI_KERNEL; }

void OnTerminatingSignal(int sig, siginfo_t* info, void*) {
  if (RaisedByOwnWrite(sig, info)) return;
  if ((sig == SIGINT || sig == SIGQUIT) && interruptsToProgram.load() && FromTheTerminal(info)) return;
  if (inHandler.load()) {
    // The orderly end is under way; only a stuck one is cut short.
    if (MonotonicNs() - handlerStartNs.load() > kHandlerPatienceNs) CleanupAndExit(sig);
    return;
  }
  int none = 0;
  pendingSignal.compare_exchange_strong(none, sig);
}

// Ctrl-Z, SIGTSTP, and the terminal's SIGTTIN and SIGTTOU: a stop request.
void OnStop(int) { stopRequest.store(true); }

void OnContinue(int) {
  continued.store(true);
  NoteResumed();
}

void LookAtStart() {
  if (startLooked.load()) return;
  uint64_t ignored = 0;
  for (int sig = 1; sig <= 64; ++sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) {
      ignored |= uint64_t{1} << (sig - 1);
    }
  }
  ignoredAtStart.store(ignored);
  startLooked.store(true);
}

// SA_RESTART restarts the interrupted calls (poll/ppoll still wake with
// EINTR). Not for SIGTTIN and SIGTTOU: the terminal call that raised them
// would raise them again at once, for ever.
void SetStopHandler(int sig, void (*handler)(int), bool restart) {
  if (IgnoredAtStart(sig)) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = restart ? SA_RESTART : 0;
  sigaction(sig, &sa, nullptr);
}

[[noreturn]] void DieOf(int sig) {
  // The same signal, with its default action (core dump and all).
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Whichever thread crashed: the crash hook first closes the port to every
// other thread and resets the box, then the clean-up hooks idle the port,
// restore the terminal and write out the trace, then the process dies.
void OnCrashSignal(int sig) {
  const int self = ThreadId();
  int none = 0;
  if (!crashThread.compare_exchange_strong(none, self)) {
    if (none == self) DieOf(sig);  // the crash handling itself crashed
    ParkForCrash();                // another thread is handling its crash
  }
  if (const CleanupHook hook = crashHook.exchange(nullptr)) hook();
  // The box is reset: the writers have their short time from here.
  LimitWriters();
  RunCleanupHooks();
  DieOf(sig);
}

}  // namespace

void AddCleanupHook(CleanupHook hook) {
  const int n = hookCount.load();
  if (hook == nullptr || n >= kMaxHooks) return;
  hooks[n].store(hook);
  hookCount.store(n + 1);
}

void ArmCleanupHook(CleanupHook hook) {
  const int n = hookCount.load();
  for (int i = 0; i < n; ++i) {
    if (hooks[i].load() == hook) return;
  }
  AddCleanupHook(hook);
}

void RunCleanupHooks() {
  for (int i = hookCount.load() - 1; i >= 0; --i) {
    // Taking the hook out first makes every hook run once, even when a
    // signal arrives during the clean-up and runs it again.
    const CleanupHook hook = hooks[i].exchange(nullptr);
    if (hook != nullptr) hook();
  }
}

void SetCrashHook(CleanupHook hook) { crashHook.store(hook); }

bool CrashUnderWay() { return crashThread.load() != 0; }

void ParkForCrash() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  if (const int slot = parkedCount.fetch_add(1); slot < kMaxParked) parkedThreads[slot].store(ThreadId());
  for (;;) {
    const timespec second{1, 0};
    nanosleep(&second, nullptr);
  }
}

bool ThreadParked(int thread) {
  const int n = parkedCount.load();
  for (int i = 0; i < n && i < kMaxParked; ++i) {
    if (parkedThreads[i].load() == thread) return true;
  }
  return false;
}

void ParkIfCrashElsewhere() {
  const int crashing = crashThread.load();
  if (crashing != 0 && crashing != ThreadId()) ParkForCrash();
}

int ThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

void SetTerminationHandler(TerminationHandler handler) { terminationHandler.store(handler); }

void AddTerminatingSignals(sigset_t* set) {
  for (int sig : kTerminatingSignals) sigaddset(set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
}

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;

  struct sigaction term {};
  term.sa_sigaction = OnTerminatingSignal;
  sigemptyset(&term.sa_mask);
  term.sa_flags = SA_SIGINFO;  // no SA_RESTART: blocking calls return EINTR and reach a safe point
  // nohup's SIGHUP, a background job's SIGINT and SIGQUIT: left ignored.
  for (int sig : kTerminatingSignals) {
    if (!IgnoredAtStart(sig)) sigaction(sig, &term, nullptr);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    if (!IgnoredAtStart(sig)) sigaction(sig, &term, nullptr);
  }
  CatchStops(true);
  WatchContinues();

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  stack.ss_flags = 0;
  const bool haveStack = sigaltstack(&stack, nullptr) == 0;

  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  // No SA_RESETHAND: a second thread's crash during the first must wait, not
  // end the process before the box is reset.
  crash.sa_flags = SA_NODEFER | (haveStack ? SA_ONSTACK : 0);
  for (int sig : kCrashSignals) sigaction(sig, &crash, nullptr);
}

void CheckPendingSignals() {
  if (inHandler.load()) return;
  CheckPendingStop();
  const int sig = pendingSignal.load();
  // A writer's request waits for the box to be at rest; a signal does not.
  if (sig == 0 && (endAtRest.load() == nullptr || stopsHeld.load())) return;
  handlerStartNs.store(MonotonicNs());
  inHandler.store(true);
  if (const TerminationHandler handler = terminationHandler.load()) handler(sig);
  // The handler ends the program itself; should it return, end it here.
  CleanupAndExit(sig);
}

bool SignalPending() {
  return (pendingSignal.load() != 0 || (endAtRest.load() != nullptr && !stopsHeld.load())) && !inHandler.load();
}

bool Terminating() { return inHandler.load(); }

void RequestEndAtRest(const char* why) {
  const char* none = nullptr;
  endAtRest.compare_exchange_strong(none, why);
}

const char* EndAtRestReason() { return endAtRest.load(); }

void LimitWriters() {
  int64_t none = 0;
  writersDeadlineNs.compare_exchange_strong(none, MonotonicNs() + kWritersGraceNs);
}

int64_t WritersDeadlineNs() { return writersDeadlineNs.load(); }

void ForgetWritersEnd() {
  endAtRest.store(nullptr);
  writersDeadlineNs.store(0);
}

bool IgnoredAtStart(int sig) {
  LookAtStart();
  return sig >= 1 && sig <= 64 && (ignoredAtStart.load() >> (sig - 1) & 1) != 0;
}

bool LeaveTerminalInterruptsToProgram(bool leave) {
  if (!installed) return false;
  interruptsToProgram.store(leave);
  return true;
}

void HoldStops(bool hold) { stopsHeld.store(hold); }
bool StopsHeld() { return stopsHeld.load(); }

void CatchStops(bool catching) {
  if (catching) {
    SetStopHandler(SIGTSTP, OnStop, true);
    SetStopHandler(SIGTTIN, OnStop, false);
    SetStopHandler(SIGTTOU, OnStop, false);
  } else {
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) SetStopHandler(sig, SIG_DFL, true);
  }
}

void RequestStop() { stopRequest.store(true); }
bool StopRequested() { return stopRequest.load(); }
bool TakeStopRequest() { return stopRequest.exchange(false); }
void SetStopAction(StopAction action) { stopAction.store(action); }

void CheckPendingStop() {
  if (!stopRequest.load() || stopsHeld.load()) return;
  if (const StopAction action = stopAction.load()) {
    action();
  } else if (TakeStopRequest()) {
    raise(SIGSTOP);
  }
}

void WatchContinues() {
  struct sigaction sa {};
  sa.sa_handler = OnContinue;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &sa, nullptr);
}

void NoteResumed() { resumes.fetch_add(1); }
uint32_t ResumeCount() { return resumes.load(); }
bool TakeContinued() { return continued.exchange(false); }
bool ContinuePending() { return continued.load(); }

}  // namespace qz
