// SPDX-License-Identifier: GPL-2.0-or-later
#include "diagnose/dictionary.h"

#include <algorithm>
#include <tuple>

namespace qz {

namespace {

constexpr size_t kNearest = 3;

DiagnosisCandidate CandidateOf(const sim::Fault& fault) {
  return {sim::FaultOptionText(fault), sim::FaultWords(fault), true, 0, 0};
}

// How many mismatches of `a` are not in `b` (both sorted).
int Missing(const Signature& a, const Signature& b) {
  Signature rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
  return static_cast<int>(rest.size());
}

}  // namespace

Signature WrongBits(const Signature& signature) {
  Signature bits;
  for (const Mismatch& m : signature) {
    const auto wrong = static_cast<uint8_t>(m.expected ^ m.read);
    for (int b = 0; b < 8; ++b) {
      if ((wrong & (1u << b)) == 0) continue;
      Mismatch bit = m;
      bit.expected = 0;
      bit.read = static_cast<uint8_t>(1u << b);
      bits.push_back(bit);
    }
  }
  return SignatureOf(std::move(bits));
}

FaultDictionary::FaultDictionary(const FaultModel& model) : model_(model) {
  for (const sim::Fault& fault : sim::BoxFaults()) {
    Signature signature = model_.Play({fault});
    Signature bits = WrongBits(signature);
    classes_[signature].push_back(entries_.size());
    entries_.push_back({fault, std::move(signature), std::move(bits)});
  }
}

std::vector<size_t> FaultDictionary::ClassOf(const Signature& signature) const {
  const auto it = classes_.find(signature);
  return it == classes_.end() ? std::vector<size_t>{} : it->second;
}

Diagnosis FaultDictionary::Diagnose(const std::vector<Mismatch>& mismatches) const {
  Diagnosis d;
  d.mismatches = mismatches;
  const Signature read = SignatureOf(mismatches);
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
    if (!bits.empty() && std::includes(readBits.begin(), readBits.end(), bits.begin(), bits.end())) parts.push_back(i);
  }
  for (size_t a = 0; a < parts.size(); ++a) {
    const Entry& first = entries_[parts[a]];
    for (size_t b = a + 1; b < parts.size(); ++b) {
      const Entry& second = entries_[parts[b]];
      if ((sim::FaultPins(first.fault) & sim::FaultPins(second.fault)) != 0) continue;
      Signature both;
      std::set_union(first.wrongBits.begin(), first.wrongBits.end(), second.wrongBits.begin(), second.wrongBits.end(),
                     std::back_inserter(both));
      if (both != readBits) continue;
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
    const int unexplained = Missing(read, entries_[i].signature);
    const int added = Missing(entries_[i].signature, read);
    near.push_back({unexplained + added, unexplained, i, added});
  }
  const size_t shown = std::min(kNearest, near.size());
  std::partial_sort(
      near.begin(), near.begin() + static_cast<std::ptrdiff_t>(shown), near.end(), [](const Near& x, const Near& y) {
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
  if (d.kind != Diagnosis::Kind::Nearest && d.candidates.size() > 1) {
    lines.push_back("  the reads cannot tell these " + std::to_string(d.candidates.size()) +
                    (d.kind == Diagnosis::Kind::Pair ? " pairs apart" : " faults apart"));
  }
  return lines;
}

}  // namespace qz
