// SPDX-License-Identifier: GPL-2.0-or-later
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

// True from the moment a crash signal reaches any thread: whatever another
// thread does from then on (a port access, a trace or report line, a result
// on stdout) must not happen, since the run's outcome is the crash's.
bool CrashUnderWay();
// Where every other thread goes once a crash is under way: every signal
// blocked, it waits for the crashing thread to end the process, and never
// returns. Async-signal-safe.
[[noreturn]] void ParkForCrash();
// Whether the thread has parked for a crash. Async-signal-safe.
bool ThreadParked(int thread);
// ParkForCrash when a crash is under way in another thread than the calling
// one; the crashing thread itself goes on with its way out.
void ParkIfCrashElsewhere();
// The kernel's id of the calling thread. Async-signal-safe.
int ThreadId();

// Run (in normal context, at a safe point) when a terminating signal has
// arrived; it is expected to put the programmer in its safe state and end the
// program with status 128 + sig.
using TerminationHandler = void (*)(int sig);
void SetTerminationHandler(TerminationHandler handler);

// Installs the handlers of the terminating signals, of the stops and
// continues, and of crashes. A terminating signal or stop that was ignored at
// start is left ignored.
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
// termination handler once when a terminating signal is pending, and takes a
// stop request that is not held.
void CheckPendingSignals();
// True when a terminating signal is pending (for wait loops that must wake).
bool SignalPending();
// True while the termination handler runs (the program is on its way out:
// a wait on a terminal that does not read must end).
bool Terminating();

// A writer behind the run (the trace's, the report's) that cannot keep up
// asks for the end: at the next safe point at which stops are not held (the
// box at rest) the termination handler runs with signal 0, and the program
// ends with status 2. `why` is the line that says so, without "qzcheck: " or
// line end; it must outlive the program (static storage, or an object of the
// session). The first request counts. Async-signal-safe.
void RequestEndAtRest(const char* why);
// The line of that request; null while there is none.
const char* EndAtRestReason();

// Once the box has been reset on the way out (a terminating signal, a crash,
// a writer that fell behind), the writers behind the run give up what their
// readers have not taken within this time, and say so.
inline constexpr int64_t kWritersGraceNs = 60'000'000;
// Starts that time now; a later call keeps the first. Async-signal-safe.
void LimitWriters();
// Its end on the monotonic clock (CLOCK_MONOTONIC, ns); 0 while not started.
int64_t WritersDeadlineNs();
// Forgets an end at rest asked for and the writers' time begun, for a process
// that runs one session after another where each ends without exiting (the
// tests, whose process doubles do not exit); never while a run is under way.
void ForgetWritersEnd();

// Whether the signal was ignored when the program started (nohup's SIGHUP, a
// background job's SIGINT and SIGQUIT): it is left ignored, and so it is for
// the programs we start. The first call looks at every signal.
bool IgnoredAtStart(int sig);

// While a program we started has the terminal: SIGINT and SIGQUIT that the
// terminal sends (Ctrl-C, Ctrl-\ typed for that program) are not ours, those
// another process sends end us as any terminating signal. False (and nothing
// changed) when the handlers are not installed.
bool LeaveTerminalInterruptsToProgram(bool leave);

// Stops: SIGTSTP, SIGTTIN and SIGTTOU (InstallSignalHandlers catches them)
// become a stop request, taken at the next safe point at which stops are not
// held. While held (the box is driven and must not be left so) it waits.
void HoldStops(bool hold);
bool StopsHeld();
// true: the stop signals become requests; false: their default action (a
// program we started has the terminal). A stop ignored at start stays so.
void CatchStops(bool catching);
// A stop request, as SIGTSTP makes (Ctrl-Z read as a byte).
void RequestStop();
bool StopRequested();
// Clears the request; true when there was one.
bool TakeStopRequest();
// How a request is taken (the full screen leaves it first and comes back
// after); null: the process stops itself (SIGSTOP) and goes on when continued.
using StopAction = void (*)();
void SetStopAction(StopAction action);
// A safe point for stops: takes a request when stops are not held.
void CheckPendingStop();

// How many times the process has been continued (SIGCONT) since it started;
// NoteResumed is called by the SIGCONT handler, which WatchContinues installs
// (InstallSignalHandlers does too).
void WatchContinues();
void NoteResumed();
uint32_t ResumeCount();
// A continue since the last call (it clears it); ContinuePending looks only.
bool TakeContinued();
bool ContinuePending();

}  // namespace qz
