// SPDX-License-Identifier: GPL-2.0-or-later
// The printer-port link to one programmer: the port, the clock the delays
// poll, the speaker and the optional trace, and everything the link keeps
// about the box (port address, board variant, delay calibration, the watch
// over a self-test step). The steps, the probe and the reset all take it.
#pragma once
#include <cstdint>

namespace qz {

class Clock;
class PortIo;
class Speaker;
class Trace;

// What a tone (PlayTone) and a reset (ResetProgrammer) wait, in delay units.
inline constexpr int16_t kToneUnits = 100;
inline constexpr int16_t kResetUnits = 50;

// Loop counts of the delay table; a count c runs c - 1 polling passes.
struct DelayTable {
  uint16_t unit50 = 426;  // DelayLong
  uint16_t unit40 = 341;
  uint16_t unit30 = 256;
  uint16_t unit20 = 171;
  uint16_t unit10 = 86;
  uint16_t unit5 = 43;
  uint16_t unit4 = 35;
  uint16_t unit3 = 26;
  uint16_t unit2 = 18;
  uint16_t unit1 = 9;  // DelayUnits, per unit
  uint16_t half = 5;
  uint16_t fifth = 3;
  uint16_t tenth = 2;
  uint16_t twentieth = 1;  // DelayShort
  uint16_t fiftieth = 1;
  uint16_t hundredth = 1;
};

// The watch over one self-test step (link/timing_watch.h); times in polling passes.
struct StepWatch {
  bool running = false;         // a step is being watched
  bool releaseAtReset = false;  // the step is over, stops wait for the next reset
  uint64_t mark = 0;            // end of the last wait, or the step's start
  uint64_t waitStart = 0;       // start of the wait under way
  uint64_t worstLate = 0;       // the most any stretch of the step ran late
  uint64_t accesses = 0;        // port accesses since the mark, each given its allowance
  uint32_t resumes = 0;         // continues of the process before the step
  // The interval from a switch to its read-back (NoteSwitched, NoteReadBack).
  bool timing = false;      // an interval is open
  uint64_t switchedAt = 0;  // its switch was about to be written
  uint64_t prescribed = 0;  // the passes its waits were to last
  uint64_t tolerance = 0;   // the lateness its check tolerates
  bool overran = false;     // a read-back of the step came later than its check tolerates
};

class Link {
 public:
  Link(PortIo& port, Clock& clock, Speaker& speaker, Trace* trace = nullptr)
      : port_(&port), clock_(&clock), speaker_(&speaker), trace_(trace) {}
  // Lets go of what the link holds process-wide: stops held for a step, the
  // armed crash reset.
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // I/O address of the printer port's data register (status +1, control +2);
  // 0 until start-up sets it, changed only by the port dialog.
  uint16_t PortBase = 0;
  // 0..3: the variant of the main module, set by every reset.
  uint16_t BoardVariant = 0;
  // Loop counts set by CalibrateDelays.
  DelayTable Delays;
  // The tick the calibration started counting on; the delay loop compares with it.
  uint32_t savedTick = 0;
  // False on a link to a model of the box (the diagnosis plays the steps on
  // the simulator): its resets leave the crash handler's reset list alone.
  bool armsCrashReset = true;

  PortIo& port() const { return *port_; }
  Clock& clock() const { return *clock_; }
  Speaker& speaker() const { return *speaker_; }
  Trace* trace() const { return trace_; }
  // Another port from now on (a test's recorder or traced gate).
  void UsePort(PortIo& port) { port_ = &port; }
  void UseTrace(Trace* trace) { trace_ = trace; }

  // The protocol (link/port_link.cpp): register select and data write latched
  // by control pulses, read-back as two status nibbles.
  void SelectRegister(uint8_t code);
  void WriteSelected(uint8_t value);
  uint8_t ReadSelected();
  // One control byte, with its pause, and no change of state.
  void WriteControl(uint8_t value);
  // Rest on the control lines; the programmer may be driven from now on (and a
  // crash resets it).
  void ActivatePort();
  // The port let go (control 0xE4).
  void IdlePort();
  void WriteRegister(uint8_t code, uint8_t value);
  uint8_t ReadRegister(uint8_t code);
  // True between ActivatePort and IdlePort: the programmer may be driven.
  bool PortActive() const { return portActive_; }

  // Delays and tones (link/delays.cpp). CalibrateDelays: 0 when the table is
  // set (or kept on a slow machine), 1 when too fast.
  int CalibrateDelays();
  void DelayUnits(int16_t n);
  void DelayLong();
  void DelayShort();
  void PlayTone(uint16_t n);

  // The safe state and the board's registers (link/registers.cpp).
  void ResetProgrammer();
  // ResetProgrammer's register writes for a board of the given variant,
  // without the variant read and the closing wait (for the crash handler's list).
  void WriteResetRegisters(uint16_t variant);
  void ReapplyVariantOneDefaults();

  // The presence probe (link/probe.cpp): 0 when the identity byte read
  // equals expected, 0xFF when it does not.
  uint8_t ProbePair(uint8_t count, uint8_t expected);
  bool ProbeProgrammer();

  // The watch over one self-test step (link/timing_watch.cpp). EndStepWatch:
  // true when the step's timing was disturbed.
  void BeginStepWatch();
  bool EndStepWatch();
  void NoteWaitBegin();
  void NoteWaitEnd(uint64_t plannedPasses);  // the passes the wait was to last
  void NoteBoxDriven();                      // a register is being written
  void NoteBoxReset();                       // a reset has written every register
  // A switch whose effect a read-back checks is about to be written: from now
  // on, at each NoteReadBack, the time beyond the waits prescribed in between
  // must stay within `tolerance` passes, or the step is disturbed. The
  // interval lasts until the next switch or the step's end.
  void NoteSwitched(uint64_t tolerance);
  void NoteReadBack();
  // No register written since the last reset's writes: the box is at rest.
  bool BoxAtRest() const { return boxAtRest_; }
  const StepWatch& Watch() const { return watch_; }

  // Builds the crash handler's reset list again when PortBase or BoardVariant
  // has changed since it was built (link/crash_reset.cpp).
  void RefreshCrashReset();

 private:
  void DelayLoop(uint16_t c);

  PortIo* port_;
  Clock* clock_;
  Speaker* speaker_;
  Trace* trace_;
  bool portActive_ = false;
  bool boxAtRest_ = false;
  StepWatch watch_;
  // The port and board the crash handler's reset list was built for.
  struct CrashResetBuild {
    bool built = false;
    uint16_t portBase = 0;
    uint16_t boardVariant = 0;
  } crashResetBuild_;
};

}  // namespace qz
