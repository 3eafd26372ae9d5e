// SPDX-License-Identifier: GPL-2.0-or-later
#include "diagnose/dictionary.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "selftest/pin_tables.h"

namespace qz {

namespace {

// Diagnoses a box by comparing its mismatches with those of simulated faults. The constructor
// plays every single fault, groups the faults by signature in classes_, and then looks for extra
// reads that split a class, keeping them with their expected results in narrowing_. A pass asks
// ExtraReadsFor for those reads and hands its log to Diagnose, which tries an exact class first,
// then pairs of faults, then the nearest single faults. Both sides go through SignatureOf, because
// the maps and the set algorithms compare sorted lists without duplicates.
constexpr size_t kNearest = 3;

// Builds the candidate of an exact match: it explains all, with nothing unexplained or added. The
// nearest search overwrites these three values.
DiagnosisCandidate CandidateOf(const sim::Fault& fault) {
  return {sim::FaultOptionText(fault), sim::FaultWords(fault), true, 0, 0};
}

// How many mismatches of `a` are not in `b` (both sorted).
int Missing(const Signature& a, const Signature& b) {
  Signature rest;
  // With a = {m1, m2, m3} and b = {m2, m4} this leaves {m1, m3}, so 2; with the arguments swapped
  // it leaves {m4}, so 1.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
  return static_cast<int>(rest.size());
}

// A plan of fixed reads, to play them on the simulator.
class FixedPlan : public ExtraReadPlan {
 public:
  // Holds a reference, so the vector must outlive the plan and stay unchanged while it is played.
  explicit FixedPlan(const std::vector<ExtraRead>& reads) : reads_(reads) {}
  // Ignores the mismatches, so that every fault is played with the same reads and the outcomes can
  // be compared.
  std::vector<ExtraRead> ExtraReadsFor(const std::vector<Mismatch>&) const override { return reads_; }

 private:
  const std::vector<ExtraRead>& reads_;
};

// What each read of `reads` gave, in their order (a read not made: nothing).
std::vector<Signature> OutcomesOf(const MismatchLog& log, const std::vector<ExtraRead>& reads) {
  std::vector<Signature> outcomes;
  for (const ExtraRead& read : reads) {
    const auto it =
        std::find_if(log.extra.begin(), log.extra.end(), [&](const ExtraReadResult& r) { return r.read == read; });
    // A read not made looks the same here as a read without mismatches. Diagnose therefore checks
    // that all reads were made before it compares outcomes.
    outcomes.push_back(it == log.extra.end() ? Signature{} : SignatureOf(it->mismatches));
  }
  return outcomes;
}

// The extra reads on a fault's pins: each pin alone high on the TTL drivers,
// and a VOP pin's switch read late.
void AddReadsOnPins(const sim::Fault& fault, std::set<ExtraRead>& reads) {
  const sim::PinMask pins = sim::FaultPins(fault);
  for (uint16_t pin = 1; pin <= kSocketPins; ++pin) {
    if ((pins & sim::PinBit(pin)) == 0) continue;
    reads.insert({ExtraRead::Kind::TtlAlone, pin});
    // The table has no length and ends at kEndOfTable. The set drops the repeats that arise when
    // several faults of a class share a pin.
    for (const uint16_t* p = VopTable; *p != kEndOfTable; ++p) {
      if (*p == pin) reads.insert({ExtraRead::Kind::VopLate, pin});
    }
  }
}

// The sizes of the groups of equal keys.
template <typename Key>
void AddGroupSizes(const std::vector<Key>& keys, std::vector<size_t>& sizes) {
  // Keys A, B, A append the sizes 2 and 1, in the order of the keys.
  std::map<Key, size_t> groups;
  for (const Key& k : keys) ++groups[k];
  for (const auto& [key, size] : groups) sizes.push_back(size);
}

}  // namespace

Signature WrongBits(const Signature& signature) {
  Signature bits;
  for (const Mismatch& m : signature) {
    // Expected 0x0F and read 0x0C give 0x03, so two entries, with read 0x01 and 0x02.
    const auto wrong = static_cast<uint8_t>(m.expected ^ m.read);
    for (int b = 0; b < 8; ++b) {
      if ((wrong & (1u << b)) == 0) continue;
      Mismatch bit = m;
      // A fixed expected value makes entries from different mismatches of the same place
      // comparable bit by bit, whatever the rest of the byte was.
      bit.expected = 0;
      bit.read = static_cast<uint8_t>(1u << b);
      bits.push_back(bit);
    }
  }
  // Sorts again and removes duplicates, as std::includes and std::set_union in Diagnose need.
  return SignatureOf(std::move(bits));
}

FaultDictionary::FaultDictionary(const FaultModel& model) : model_(model) {
  for (const sim::Fault& fault : sim::BoxFaults()) {
    Signature signature = model_.Play({fault});
    Signature bits = WrongBits(signature);
    // The index is taken before the entry is added, so it is the new entry's own. The signature is
    // copied as the key here and moved away only in the next step.
    classes_[signature].push_back(entries_.size());
    entries_.push_back({fault, std::move(signature), std::move(bits)});
  }
  // Classes the steps cannot split, the empty one with the healthy box: the
  // reads on their faults' pins, played on each fault; kept are those whose
  // results differ, played again alone as the pass makes them.
  for (const auto& [signature, members] : classes_) {
    // A class of one fault needs no splitting, except the empty one, where that fault must still
    // be told from a healthy box.
    if (members.size() < 2 && !signature.empty()) continue;
    std::set<ExtraRead> onPins;
    for (size_t i : members) AddReadsOnPins(entries_[i].fault, onPins);
    if (onPins.empty()) continue;
    const Narrowing all = PlayExtraReads(signature, {onPins.begin(), onPins.end()});
    std::vector<ExtraRead> telling;
    for (size_t r = 0; r < all.reads.size(); ++r) {
      // A set of the distinct results: if every fault gives the same one, its size is 1 and the
      // read tells nothing.
      std::set<Signature> results;
      for (const auto& outcome : all.outcomes) results.insert(outcome[r]);
      if (signature.empty()) results.insert(all.healthy[r]);
      if (results.size() > 1) telling.push_back(all.reads[r]);
    }
    // A class gets an entry only if some read splits it, so a missing entry means that there is
    // nothing to narrow.
    if (!telling.empty()) narrowing_[signature] = PlayExtraReads(signature, telling);
  }
}

// Takes the class from classes_ and its faults from entries_, so both must be complete before the
// first call.
FaultDictionary::Narrowing FaultDictionary::PlayExtraReads(const Signature& signature,
                                                           const std::vector<ExtraRead>& reads) const {
  Narrowing n;
  n.reads = reads;
  const FixedPlan plan(n.reads);
  for (size_t i : ClassOf(signature))
    n.outcomes.push_back(OutcomesOf(model_.PlayWith({entries_[i].fault}, &plan), n.reads));
  if (signature.empty()) n.healthy = OutcomesOf(model_.PlayWith({}, &plan), n.reads);
  return n;
}

// Accepts the mismatches in any order, since SignatureOf brings them into the form of the map's
// keys.
std::vector<ExtraRead> FaultDictionary::ExtraReadsFor(const std::vector<Mismatch>& mismatches) const {
  const auto it = narrowing_.find(SignatureOf(mismatches));
  return it == narrowing_.end() ? std::vector<ExtraRead>{} : it->second.reads;
}

Diagnosis FaultDictionary::Diagnose(const MismatchLog& log) const {
  Diagnosis d = Diagnose(log.mismatches);
  // Pairs and nearest faults come from no class, so there are no extra reads to narrow them by.
  if (d.kind != Diagnosis::Kind::Single && d.kind != Diagnosis::Kind::NoFault) return d;
  const Signature signature = SignatureOf(log.mismatches);
  const auto it = narrowing_.find(signature);
  if (it == narrowing_.end()) return d;
  const Narrowing& n = it->second;
  for (const ExtraRead& read : n.reads) {
    const bool made =
        std::any_of(log.extra.begin(), log.extra.end(), [&](const ExtraReadResult& r) { return r.read == read; });
    if (!made) return d;  // the extra reads were not made (or their port failed): the class stands
  }
  const std::vector<Signature> got = OutcomesOf(log, n.reads);
  if (signature.empty() && n.healthy == got) return d;  // read as a healthy box reads
  // The same order as n.outcomes, which was filled from the same class, so j indexes both.
  const std::vector<size_t> members = ClassOf(signature);
  std::vector<DiagnosisCandidate> kept;
  for (size_t j = 0; j < members.size(); ++j) {
    // All reads must agree. If fault A gives [{}, {m}] and fault B gives [{m}, {}], a box that
    // gave [{m}, {}] keeps only B.
    if (n.outcomes[j] == got) kept.push_back(CandidateOf(entries_[members[j]].fault));
  }
  if (kept.empty()) return d;
  // Also turns NoFault into Single when the steps saw nothing but the extra reads did.
  d.kind = Diagnosis::Kind::Single;
  d.candidates = std::move(kept);
  return d;
}

std::vector<size_t> FaultDictionary::ClassSizes() const {
  std::vector<size_t> sizes;
  for (const auto& [signature, members] : classes_) sizes.push_back(members.size());
  return sizes;
}

std::vector<size_t> FaultDictionary::NarrowedClassSizes() const {
  std::vector<size_t> sizes;
  for (const auto& [signature, members] : classes_) {
    const auto it = narrowing_.find(signature);
    if (it == narrowing_.end()) {
      sizes.push_back(members.size());
    } else {
      // Faults with equal outcomes stay together: a class of four with outcomes X, X, Y, Z counts
      // as 2, 1, 1.
      AddGroupSizes(it->second.outcomes, sizes);
    }
  }
  return sizes;
}

std::vector<size_t> FaultDictionary::ClassOf(const Signature& signature) const {
  const auto it = classes_.find(signature);
  return it == classes_.end() ? std::vector<size_t>{} : it->second;
}

Diagnosis FaultDictionary::Diagnose(const std::vector<Mismatch>& mismatches) const {
  Diagnosis d;
  d.mismatches = mismatches;
  const Signature read = SignatureOf(mismatches);
  // Returns before the class lookup, so faults that the steps cannot see are not named here. Only
  // the overload with the log can name them.
  if (read.empty()) return d;

  if (const std::vector<size_t> same = ClassOf(read); !same.empty()) {
    d.kind = Diagnosis::Kind::Single;
    for (size_t i : same) d.candidates.push_back(CandidateOf(entries_[i].fault));
    return d;
  }

  // Pairs: each fault's wrong bits among those read, together all of them.
  const Signature readBits = WrongBits(read);
  std::vector<size_t> parts;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Signature& bits = entries_[i].wrongBits;
    // A fault without wrong bits would pass as part of any reading, so it is left out.
    if (!bits.empty() && std::includes(readBits.begin(), readBits.end(), bits.begin(), bits.end())) parts.push_back(i);
  }
  for (size_t a = 0; a < parts.size(); ++a) {
    const Entry& first = entries_[parts[a]];
    // Starting after a tries each pair once and never a fault with itself.
    for (size_t b = a + 1; b < parts.size(); ++b) {
      const Entry& second = entries_[parts[b]];
      // Only faults on different pins can be expected to give the union of their wrong bits.
      if ((sim::FaultPins(first.fault) & sim::FaultPins(second.fault)) != 0) continue;
      Signature both;
      std::set_union(first.wrongBits.begin(), first.wrongBits.end(), second.wrongBits.begin(), second.wrongBits.end(),
                     std::back_inserter(both));
      // This cheap comparison comes first, because the next check plays a whole pass on the
      // simulator.
      if (both != readBits) continue;
      // Wrong bits leave out the values read, so an equal union is not yet proof; the played
      // signature must match in full.
      if (model_.Play({first.fault, second.fault}) != read) continue;
      d.candidates.push_back({sim::FaultOptionText(first.fault) + " + " + sim::FaultOptionText(second.fault),
                              sim::FaultWords(first.fault) + "; " + sim::FaultWords(second.fault), true, 0, 0});
    }
  }
  if (!d.candidates.empty()) {
    d.kind = Diagnosis::Kind::Pair;
    return d;
  }

  // The nearest single faults: the fewest mismatches left unexplained or added.
  d.kind = Diagnosis::Kind::Nearest;
  struct Near {
    int distance;
    int unexplained;
    size_t index;
    int added;
  };
  std::vector<Near> near;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // With 5 mismatches read, 4 in the fault's signature and 3 in common, unexplained is 2, added
    // is 1 and the distance is 3.
    const int unexplained = Missing(read, entries_[i].signature);
    const int added = Missing(entries_[i].signature, read);
    near.push_back({unexplained + added, unexplained, i, added});
  }
  // Keeps the sort's middle iterator within the list when there are fewer than kNearest entries.
  const size_t shown = std::min(kNearest, near.size());
  std::partial_sort(
      near.begin(), near.begin() + static_cast<std::ptrdiff_t>(shown), near.end(), [](const Near& x, const Near& y) {
        // Among equal distances the fault that leaves less unexplained comes first. The index
        // settles the rest, because std::partial_sort keeps no order between equals.
        return std::tie(x.distance, x.unexplained, x.index) < std::tie(y.distance, y.unexplained, y.index);
      });
  for (size_t n = 0; n < shown; ++n) {
    DiagnosisCandidate c = CandidateOf(entries_[near[n].index].fault);
    c.explainsAll = false;
    c.unexplained = near[n].unexplained;
    c.added = near[n].added;
    d.candidates.push_back(std::move(c));
  }
  return d;
}

std::vector<std::string> DiagnosisLines(const Diagnosis& d) {
  std::vector<std::string> lines;
  switch (d.kind) {
    case Diagnosis::Kind::NoFault:
      return {"Diagnosis: no fault"};
    case Diagnosis::Kind::Single:
      lines.emplace_back("Diagnosis:");
      break;
    case Diagnosis::Kind::Pair:
      lines.emplace_back("Diagnosis: no single fault explains every read; these pairs of faults do:");
      break;
    case Diagnosis::Kind::Nearest:
      lines.emplace_back("Diagnosis: no single fault and no pair of faults explains every read; the nearest faults:");
      break;
  }
  for (const DiagnosisCandidate& c : d.candidates) {
    std::string line = "  " + c.option + ": " + c.words;
    if (!c.explainsAll) {
      line += " (leaves " + Count(static_cast<uint64_t>(c.unexplained), "mismatch", "mismatches") +
              " unexplained, adds " + std::to_string(c.added) + ")";
    }
    lines.push_back(std::move(line));
  }
  // The nearest faults are ranked guesses, not equal answers, so this line is left out for them.
  if (d.kind != Diagnosis::Kind::Nearest && d.candidates.size() > 1) {
    lines.push_back("  the reads cannot tell these " + std::to_string(d.candidates.size()) +
                    (d.kind == Diagnosis::Kind::Pair ? " pairs apart" : " faults apart"));
  }
  return lines;
}

}  // namespace qz
