// SPDX-License-Identifier: GPL-2.0-or-later
// The fault dictionary: every fault of the box (sim::BoxFaults) with the
// mismatches a diagnose pass records on a box that has it, played once on
// the simulator; and the diagnosis of a pass's mismatches from it.
#pragma once
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "diagnose/fault_model.h"
#include "selftest/diagnosis.h"
#include "selftest/extra_reads.h"
#include "sim/sim_options.h"

namespace qz {

class FaultDictionary : public ExtraReadPlan {
 public:
  struct Entry {
    sim::Fault fault;
    Signature signature;
    // Each wrong bit of each mismatch, without the values read: faults on
    // different pins give the union of their wrong bits.
    Signature wrongBits;
  };

  // Plays every fault of the box on `model`, which must outlive the dictionary.
  explicit FaultDictionary(const FaultModel& model);

  const std::vector<Entry>& Entries() const { return entries_; }
  // The faults (their indexes in Entries) that give exactly these mismatches.
  std::vector<size_t> ClassOf(const Signature& signature) const;

  // The single faults that give exactly the mismatches read; where none
  // does, the pairs of faults on different pins that do (each of the pair's
  // wrong bits among those read, the pair played to check); where none
  // does either, the three nearest single faults.
  Diagnosis Diagnose(const std::vector<Mismatch>& mismatches) const;
  // The same, the single faults narrowed by the pass's extra reads: only the
  // faults of the class whose extra reads give what the box gave stay (a
  // class none of whose faults does stays whole). The class of no mismatch
  // also holds the healthy box: extra reads that find what a healthy box
  // would not name the faults the steps did not see.
  Diagnosis Diagnose(const MismatchLog& log) const;

  // The extra reads that tell apart the faults of the class these mismatches
  // give: those on the class's pins whose results differ between its faults.
  std::vector<ExtraRead> ExtraReadsFor(const std::vector<Mismatch>& mismatches) const override;

  // The sizes of the classes of faults (no healthy box among them), before
  // the extra reads and after them.
  std::vector<size_t> ClassSizes() const;
  std::vector<size_t> NarrowedClassSizes() const;

 private:
  // The extra reads of one class, and what each gives on each of its faults.
  struct Narrowing {
    std::vector<ExtraRead> reads;
    std::vector<std::vector<Signature>> outcomes;  // per fault of the class (its order), per read
    std::vector<Signature> healthy;                // the class of no mismatch: a healthy box's, per read
  };
  // The extra reads on the pins of the faults of a class and what they give.
  Narrowing PlayExtraReads(const Signature& signature, const std::vector<ExtraRead>& reads) const;

  const FaultModel& model_;
  std::vector<Entry> entries_;
  std::map<Signature, std::vector<size_t>> classes_;
  std::map<Signature, Narrowing> narrowing_;
};

// The wrong bits of a signature, as FaultDictionary::Entry keeps them.
Signature WrongBits(const Signature& signature);

// "Diagnosis: no fault", or "Diagnosis:" (with what kind of answer it is)
// and a line for each candidate: "  stuck-low=17: pin 17 reads low ...".
std::vector<std::string> DiagnosisLines(const Diagnosis& diagnosis);

}  // namespace qz
