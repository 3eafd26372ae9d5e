// Orderly ends: clean-up hooks run on every exit path, and terminating
// signals turned into a call at a safe point of the program.
#pragma once

namespace qz {

// A clean-up step run on every way out (normal exit, terminating signal,
// crash), last registered first. Hooks must be async-signal-safe.
using CleanupHook = void (*)();
void AddCleanupHook(CleanupHook hook);
// Adds the hook unless it is registered and has not run yet: what the
// platform adapters call each time they take hold of something to undo.
void ArmCleanupHook(CleanupHook hook);
void RunCleanupHooks();

// Run (in normal context, at a safe point) when SIGTERM, SIGHUP, SIGINT or
// SIGQUIT has arrived; it is expected to put the programmer in its safe state and
// end the program with status 128 + sig.
using TerminationHandler = void (*)(int sig);
void SetTerminationHandler(TerminationHandler handler);

// Installs the handlers of the terminating signals and of crashes.
void InstallSignalHandlers();

// Called at the safe points (port access, delay wait, key wait): runs the
// termination handler once when a terminating signal is pending.
void CheckPendingSignals();
// True when a terminating signal is pending (for wait loops that must wake).
bool SignalPending();

}  // namespace qz
