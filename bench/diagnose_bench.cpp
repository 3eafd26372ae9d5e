// SPDX-License-Identifier: GPL-2.0-or-later
// The diagnosis of --diagnose on one core: the fault dictionary's build (every
// fault of the box played once on the simulator), its size and classes, and
// one diagnosis each of a single fault, of a pair and of a box no fault or
// pair explains.
//   diagnose_bench
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "diagnose/dictionary.h"
#include "diagnose/fault_model.h"
#include "sim/sim_options.h"

namespace {

using qz::bench::Seconds;

// One diagnosis of the pass a box with these faults gives: its time and candidates.
void Diagnosis(const qz::FaultDictionary& dictionary, const qz::FaultModel& model, const char* what,
               const std::vector<qz::sim::Fault>& faults) {
  const qz::Signature read = model.Play(faults);
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double start = Seconds();
  const qz::Diagnosis d = dictionary.Diagnose(read);
  std::printf("  %-40s %8.1f ms (cpu %.1f ms), %zu mismatches, %zu candidates\n", what, (Seconds() - start) * 1e3,
              (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1e3, read.size(), d.candidates.size());
}

}  // namespace

int main() {
  using qz::sim::Fault;
  double start = Seconds();
  const qz::FaultModel model;
  const double calibrated = Seconds() - start;
  start = Seconds();
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const qz::FaultDictionary dictionary(model);
  const double built = Seconds() - start;
  const double builtCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;

  std::map<qz::Signature, size_t> classes;
  size_t unseen = 0;
  for (const auto& e : dictionary.Entries()) {
    ++classes[e.signature];
    if (e.signature.empty()) ++unseen;
  }
  size_t largest = 0;
  for (const auto& [signature, size] : classes) largest = std::max(largest, size);
  const auto n = dictionary.Entries().size();
  std::printf("fault dictionary: %zu faults, %zu classes (mean %.2f faults, largest %zu), %zu unseen by the pass\n", n,
              classes.size(), static_cast<double>(n) / static_cast<double>(classes.size()), largest, unseen);
  // How far the extra reads after the steps split the classes: the mean over
  // the classes and as a fault sees it (the size of its own class), the largest.
  auto figures = [n](const char* when, const std::vector<size_t>& sizes) {
    size_t most = 0;
    size_t squares = 0;
    size_t shared = 0;
    for (size_t s : sizes) {
      most = std::max(most, s);
      squares += s * s;
      if (s > 1) ++shared;
    }
    std::printf("  %-30s %5zu classes, mean %.3f faults (%.3f as a fault sees it), largest %zu, %zu shared\n", when,
                sizes.size(), static_cast<double>(n) / static_cast<double>(sizes.size()),
                static_cast<double>(squares) / static_cast<double>(n), most, shared);
  };
  std::printf("classes the reads cannot tell apart:\n");
  figures("the steps' reads", dictionary.ClassSizes());
  figures("with the extra reads after", dictionary.NarrowedClassSizes());
  std::printf("  delay calibration on the virtual clock %8.1f ms\n", calibrated * 1e3);
  std::printf("  build                                  %8.1f ms (cpu %.1f ms), %.3f ms a fault\n", built * 1e3,
              builtCpu * 1e3, built * 1e3 / static_cast<double>(n));
  std::printf("one diagnosis (after the pass):\n");
  Diagnosis(dictionary, model, "healthy", {});
  Diagnosis(dictionary, model, "stuck-low=17", {{Fault::Kind::StuckLow, 17, 0}});
  Diagnosis(dictionary, model, "short=3:12", {{Fault::Kind::Short, 3, 12}});
  Diagnosis(dictionary, model, "stuck-low=17 + gnd-dead=20",
            {{Fault::Kind::StuckLow, 17, 0}, {Fault::Kind::GndDead, 20, 0}});
  Diagnosis(dictionary, model, "vcp-dead=12 + osc-dead=2",
            {{Fault::Kind::VcpDead, 12, 0}, {Fault::Kind::OscDead, 2, 0}});
  Diagnosis(dictionary, model, "three faults (none, nor a pair)",
            {{Fault::Kind::StuckLow, 17, 0}, {Fault::Kind::GndDead, 20, 0}, {Fault::Kind::VhhDead, 9, 0}});
  return 0;
}
