// SPDX-License-Identifier: GPL-2.0-or-later
// Whole self-test runs of the simulated box with a fault: the step that fails,
// the pin it charges and the suspects its reads name. The evidence tests
// check them on the built-in box; the qzbox tests run a fault of each step
// through the real ppdev backend.
#pragma once
#include <ostream>
#include <vector>

namespace qz::test {

using Pins = std::vector<int>;

struct FaultRun {
  const char* options;
  int step;     // the failing step, 0 when the run passes
  int charged;  // the pin the step charges
  Pins suspects;
  int faulty;       // the pin the fault is at, 0 when it is at no pin
  const char* why;  // why the suspects are not {faulty}; "" when they are
};

inline void PrintTo(const FaultRun& c, std::ostream* os) {
  *os << "\"" << c.options << "\": step " << c.step << ", pin " << c.charged << ", suspects";
  for (const int p : c.suspects) *os << " " << p;
  if (*c.why != '\0') *os << " (" << c.why << ")";
}

// Cases first by fault kind, in the order of the option table.
inline const FaultRun kFaultRuns[] = {
    // A pin stuck high shows while pin 1 is driven, in whichever register it sits.
    {"stuck-high=1", 1, 2, {1}, 1, ""},
    {"stuck-high=5", 1, 1, {5}, 5, ""},
    {"stuck-high=12", 1, 1, {12}, 12, ""},
    {"stuck-high=20", 1, 1, {20}, 20, ""},
    {"stuck-high=28", 1, 1, {28}, 28, ""},
    {"stuck-high=38", 1, 1, {38}, 38, ""},
    {"stuck-low=1", 1, 1, {1}, 1, ""},
    {"stuck-low=12", 1, 12, {12}, 12, ""},
    {"stuck-low=20", 1, 20, {20}, 20, ""},
    {"stuck-low=28", 1, 28, {28}, 28, ""},
    {"stuck-low=38", 1, 38, {38}, 38, ""},
    {"stuck-low=5,stuck-low=20", 1, 5, {5}, 5, ""},  // the first register that fails ends the step
    {"no-drive-high=7", 1, 7, {7}, 7, ""},
    {"no-drive-high=9", 1, 9, {9}, 9, ""},
    {"no-drive-high=17", 1, 17, {17}, 17, ""},
    {"no-drive-high=30", 1, 30, {30}, 30, ""},
    {"no-drive-high=40", 1, 40, {40}, 40, ""},
    // A short names both ends: the pin that followed (suspect) and the one driven (charged).
    {"short=3:12", 1, 12, {3}, 3, ""},
    {"short=20:27", 1, 27, {20}, 20, ""},
    {"short=6:5", 1, 5, {6}, 6, ""},
    {"short=12:3", 5, 3, {12}, 12, ""},  // unseen by the TTL step, seen once VHH lifts pin 3
    {"short=38:5", 4, 5, {38}, 38, ""},  // unseen by the TTL step, seen once VCP lifts pin 5
    {"cap-dead=30", 2, 30, {30}, 30, ""},
    {"cap-dead=32", 2, 32, {32}, 32, ""},
    {"cap-dead=34", 2, 34, {34}, 34, ""},
    {"cap-dead=40", 2, 40, {40}, 40, ""},
    {"cap-slow=30", 2, 30, {30}, 30, ""},
    {"cap-slow=40", 2, 40, {40}, 40, ""},
    {"gnd-dead=1", 3, 1, {1}, 1, ""},
    {"gnd-dead=8", 3, 8, {8}, 8, ""},
    {"gnd-dead=20", 3, 20, {20}, 20, ""},
    {"gnd-dead=25", 3, 25, {25}, 25, ""},
    {"gnd-dead=40", 3, 40, {40}, 40, ""},
    {"modgnd-dead=17", 3, 17, {17}, 17, ""},
    {"modgnd-dead=19", 3, 19, {19}, 19, ""},
    {"modgnd-dead=29", 3, 29, {29}, 29, ""},
    {"modgnd-dead=31", 3, 31, {31}, 31, ""},
    {"modgnd-dead=32", 3, 32, {32}, 32, ""},
    // The driver at fault is P's, which the step charges; the pin that read wrong is Q.
    {"gnd-also=28:29", 3, 28, {29}, 28, "pin 29 read low; the ground driver of pin 28, charged, pulled it"},
    {"gnd-also=1:38", 3, 1, {38}, 1, "pin 38 read low; the ground driver of pin 1, charged, pulled it"},
    {"gnd-also=17:9", 3, 17, {9}, 17, "pin 9 read low; the module ground driver of pin 17, charged, pulled it"},
    {"vcp-dead=1", 4, 1, {1}, 1, ""},
    {"vcp-dead=12", 4, 12, {12}, 12, ""},
    {"vcp-dead=21", 4, 21, {21}, 21, ""},
    {"vcp-dead=33", 4, 33, {33}, 33, ""},
    {"vcp-dead=39", 4, 39, {39}, 39, ""},
    {"vhh-dead=3", 5, 3, {3}, 3, ""},
    {"vhh-dead=12", 5, 12, {12}, 12, ""},
    {"vhh-dead=20", 5, 20, {20}, 20, ""},
    {"vhh-dead=27", 5, 27, {27}, 27, ""},
    {"vhh-dead=38", 5, 38, {38}, 38, ""},
    {"vhhenc-dead=28", 6, 28, {28}, 28, ""},
    {"vhhenc-dead=33", 6, 33, {33}, 33, ""},
    {"vop-dead=1", 7, 1, {1}, 1, ""},
    {"vop-dead=13", 7, 13, {13}, 13, ""},
    {"vop-dead=20", 7, 20, {20}, 20, ""},
    {"vop-dead=26", 7, 26, {26}, 26, ""},
    {"vop-dead=36", 7, 36, {36}, 36, ""},
    {"vopx-dead=7", 8, 7, {7}, 7, ""},
    {"vopx-dead=25", 8, 25, {25}, 25, ""},
    {"vop-slow=13", 7, 13, {13}, 13, ""},
    {"osc-dead=2", 9, 2, {2}, 2, ""},
    {"osc-dead=3", 9, 3, {3}, 3, ""},
    {"osc-dead=18", 9, 18, {18}, 18, ""},
    {"osc-dead=19", 9, 19, {19}, 19, ""},
    {"id-wrong=2", 0, 0, {}, 0, ""},  // the presence probe's fault: no step reads it
    {"flaky=20:100", 1, 1, {20}, 20, ""},
    {"flaky=12:100:7", 1, 1, {12}, 12, ""},
    {"flaky=33:100", 1, 1, {33}, 33, ""},
    {"after=1000000,gnd-dead=20", 0, 0, {}, 0, ""},  // not yet warm: nothing fails
    // Faults at no pin: the reads name pins, and the table says they are not to blame.
    {"variant=8", 3, 17, {17}, 0, "another board: the module ground of pin 17 is not where this board has it"},
    {"absent", 1, 1, {2, 3, 4, 5, 6, 7, 8}, 0, "no box answers: every read gives 0xFF"},
};

}  // namespace qz::test
