// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test without the screen: the usual start-up at the port, then a
// single run or the loop, its lines on standard output and its exit status.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/host/append_file.h"
#include "report/report.h"

namespace qz {

class OutputStream;
class Session;

// The start-up phases at the port (no screen, no terminal), then the run of
// the session's settings, told to its observers; the session is started. The
// exit status: 0 passed, 1 a step failed (or the machine is too fast to
// calibrate), 2 the report or standard output could not be written (an error
// line at the end names standard output), or the port cannot be had, 3 no
// programmer answers at the address, 4 a step's timing was disturbed. An
// attempt on which no box answers leaves its records in the report all the
// same. The setting files are read, never written. The step and result lines
// go to `out`, the error lines to `err`.
int RunBatchSelfTest(Session& session, OutputStream& out, OutputStream& err);

// --probe: the start-up phases at the port alone, the presence probe last,
// and the port idled. One line on `out` names what answered ("PROBE: ..."),
// or one error line on `err` says why nothing did; with --report a probe
// record either way. The exit status: 0 a box answered, 3 none does at the
// address, 2 the port cannot be had (or the record or `out` not written), 1
// the machine is too fast to calibrate.
int RunBatchProbe(Session& session, OutputStream& out, OutputStream& err);

// What the report's start records say of the program: its version, the
// backend and the scheduling the runs have (RunPriority::Describe), the
// machine's name, the label of --label and the keys of --meta.
ReportSource ProgramReportSource(const std::string& backend, const std::string& priority, long sliceUs,
                                 const std::string& host = {}, const std::string& label = {},
                                 const std::map<std::string, std::string>& meta = {});

// The file of --report=FILE, or standard output for --report=-. On failure
// returns null and puts one line in *error.
std::unique_ptr<AppendFile> OpenReportFile(const std::string& path, std::string* error);

}  // namespace qz
