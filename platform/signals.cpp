#include "platform/signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace qz {

namespace {

constexpr int kMaxHooks = 32;
std::atomic<CleanupHook> hooks[kMaxHooks];
std::atomic<int> hookCount{0};

std::atomic<TerminationHandler> terminationHandler{nullptr};
// The terminating signal waiting for the next safe point (0: none).
std::atomic<int> pendingSignal{0};
// Set while the termination handler runs, with its start on the monotonic clock.
std::atomic<bool> inHandler{false};
std::atomic<int64_t> handlerStartNs{0};
// A second terminating signal this long into the handler ends the program at once.
constexpr int64_t kHandlerPatienceNs = 2'000'000'000;

constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
bool installed = false;

// Room to run the clean-up even when the crash was a stack overflow.
alignas(16) char alternateStack[64 * 1024];

static_assert(std::atomic<CleanupHook>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

[[noreturn]] void CleanupAndExit(int sig) {
  RunCleanupHooks();
  _exit(128 + sig);
}

void OnTerminatingSignal(int sig) {
  if (inHandler.load()) {
    // The orderly end is under way; only a stuck one is cut short.
    if (MonotonicNs() - handlerStartNs.load() > kHandlerPatienceNs) CleanupAndExit(sig);
    return;
  }
  int none = 0;
  pendingSignal.compare_exchange_strong(none, sig);
}

void OnCrashSignal(int sig) {
  RunCleanupHooks();
  // Die of the same signal, with its default action (core dump and all).
  signal(sig, SIG_DFL);
  raise(sig);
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

void SetTerminationHandler(TerminationHandler handler) { terminationHandler.store(handler); }

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;

  struct sigaction term {};
  term.sa_handler = OnTerminatingSignal;
  sigemptyset(&term.sa_mask);
  term.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR and reach a safe point
  for (int sig : kTerminatingSignals) sigaction(sig, &term, nullptr);

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  stack.ss_flags = 0;
  const bool haveStack = sigaltstack(&stack, nullptr) == 0;

  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND | SA_NODEFER | (haveStack ? SA_ONSTACK : 0);
  for (int sig : kCrashSignals) sigaction(sig, &crash, nullptr);
}

void CheckPendingSignals() {
  if (inHandler.load()) return;
  const int sig = pendingSignal.load();
  if (sig == 0) return;
  handlerStartNs.store(MonotonicNs());
  inHandler.store(true);
  if (const TerminationHandler handler = terminationHandler.load()) handler(sig);
  // The handler ends the program itself; should it return, end it here.
  CleanupAndExit(sig);
}

bool SignalPending() { return pendingSignal.load() != 0 && !inHandler.load(); }

}  // namespace qz
