// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test without the screen: the usual start-up at the port, then a
// single run or the loop, its lines on standard output and its exit status.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/append_file.h"
#include "selftest/report.h"

namespace qz {

class Link;
class WallClock;

struct BatchOptions {
  bool loop = false;
  uint32_t passes = 0;                // loop: stop after this many passes; 0: until a step fails or a signal
  std::optional<uint16_t> portIndex;  // nothing: the port setting files choose (StartupChoosePort)
  bool quiet = false;                 // no failure tones, no pin picture
  bool keepGoing = false;             // loop: a failing pass is reported and the next one starts
  std::string label;                  // --label: the first line names it; empty: no such line
};

class OutputStream;
class Program;

struct BatchWiring {
  OutputStream& out;            // the step and result lines
  OutputStream& err;            // the error lines
  std::string backend;          // "ppdev", "direct" or "sim", for the messages
  RunReport* report = nullptr;  // the report file's records; null: none
  // Sets (or, with an empty function, clears) what runs during the waits, so
  // that the progress line keeps up with the time.
  std::function<void(std::function<void()>)> duringWaits;
};

// The start-up phases at the port (no screen, no terminal), then the run;
// the port was chosen before (StartupChoosePort). The exit status: 0 passed, 1 a step failed (or the machine is too
// fast to calibrate), 2 the report or standard output could not be written (an error line at the end names standard
// output), or the port cannot be had, 3 no programmer answers at the address, 4 a step's timing was disturbed. An
// attempt on which no box answers leaves its records in the report all the same. The setting files are read, never
// written.
int RunBatchSelfTest(Program& program, const BatchOptions& options, const BatchWiring& wiring);

// What the report's start records say of the program: its version, the
// backend and the scheduling the runs have (RunPriority::Describe), the
// machine's name and the label of --label.
ReportSource ProgramReportSource(const std::string& backend, const std::string& priority, long sliceUs,
                                 const std::string& host = {}, const std::string& label = {});

// The file of --report=FILE, or standard output for --report=-. On failure
// returns null and puts one line in *error.
std::unique_ptr<AppendFile> OpenReportFile(const std::string& path, std::string* error);

}  // namespace qz
