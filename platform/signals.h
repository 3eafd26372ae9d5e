// Orderly ends: clean-up hooks run on every exit path, and terminating
// signals turned into a call at a safe point of the program. Also the stop
// hold (no stop while the box is driven) and the count of continues.
#pragma once
#include <signal.h>

#include <cstdint>

namespace qz {

// A clean-up step run on every way out (normal exit, terminating signal,
// crash), last registered first. Hooks must be async-signal-safe.
using CleanupHook = void (*)();
void AddCleanupHook(CleanupHook hook);
// Adds the hook unless it is registered and has not run yet: what the
// platform adapters call each time they take hold of something to undo.
void ArmCleanupHook(CleanupHook hook);
void RunCleanupHooks();

// Run first on a crash, before the clean-up hooks (the box's emergency
// reset). Async-signal-safe; null: none.
void SetCrashHook(CleanupHook hook);

// Run (in normal context, at a safe point) when a terminating signal has
// arrived; it is expected to put the programmer in its safe state and end the
// program with status 128 + sig.
using TerminationHandler = void (*)(int sig);
void SetTerminationHandler(TerminationHandler handler);

// Installs the handlers of the terminating signals and of crashes.
// Terminating (orderly end at the next safe point): HUP, INT, QUIT, TERM,
// PIPE, ALRM, USR1, USR2, IO, PROF, VTALRM, XCPU, XFSZ, STKFLT, PWR and every
// real-time signal. PIPE and XFSZ that a write of our own raises are not
// taken: that write fails with EPIPE or EFBIG and reports it itself.
// Crashes (box reset, clean-up, then the default action): SEGV, BUS, FPE,
// ILL, ABRT, SYS, TRAP.
void InstallSignalHandlers();
// Adds the terminating signals to a set (for a wait that must wake on them).
void AddTerminatingSignals(sigset_t* set);

// Called at the safe points (port access, delay wait, key wait): runs the
// termination handler once when a terminating signal is pending.
void CheckPendingSignals();
// True when a terminating signal is pending (for wait loops that must wake).
bool SignalPending();

// While held, a stop (Ctrl-Z, SIGTSTP, SIGTTIN, SIGTTOU) waits: the box is
// driven and must not be left so. The terminal takes it once released.
void HoldStops(bool hold);
bool StopsHeld();

// How many times the process has been continued (SIGCONT) since it started;
// NoteResumed is called by the SIGCONT handler.
void NoteResumed();
uint32_t ResumeCount();

}  // namespace qz
