// SPDX-License-Identifier: GPL-2.0-or-later
// The self-test without the screen: the usual start-up at the port, then a
// single run or the loop, its lines on standard output and its exit status.
#pragma once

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
// address, 2 the port cannot be had (or the record or `out` not written), 4
// the machine is too fast to calibrate.
int RunBatchProbe(Session& session, OutputStream& out, OutputStream& err);

}  // namespace qz
