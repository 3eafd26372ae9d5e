// SPDX-License-Identifier: GPL-2.0-or-later
// 64-bit numbers, each with a value, in flat open-addressed tables: 8 bytes a
// number and the value's, no allocation per number. The numbers are spread
// over 16 tables that grow one at a time, so that a table growing holds
// twice its room for a moment, never twice the whole.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qz {

// A 64-bit number spread over all its bits (splitmix64's finaliser).
constexpr uint64_t SpreadBits(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The value of a table that keeps numbers alone.
struct NoValue {};

template <typename Value>
class NumberTable {
 public:
  // The value kept for `n`, or nullptr.
  Value* Find(uint64_t n) {
    if (n == 0) return hasZero_ ? &zero_ : nullptr;
    Part& p = PartOf(n);
    if (p.slots.empty()) return nullptr;
    Slot& s = p.slots[p.At(n)];
    return s.number == n ? &s.value : nullptr;
  }
  // The value of `n`, and whether it was added now (its value then Value{}).
  std::pair<Value*, bool> Insert(uint64_t n) {
    if (n == 0) {
      const bool added = !hasZero_;
      hasZero_ = true;
      return {&zero_, added};
    }
    Part& p = PartOf(n);
    if ((p.used + 1) * 8 > p.slots.size() * 7) p.Grow();
    Slot& s = p.slots[p.At(n)];
    if (s.number == n) return {&s.value, false};
    s = {n, Value{}};
    ++p.used;
    return {&s.value, true};
  }
  void Erase(uint64_t n) {
    if (n == 0) {
      hasZero_ = false;
      zero_ = Value{};
      return;
    }
    Part& p = PartOf(n);
    if (p.slots.empty()) return;
    size_t i = p.At(n);
    if (p.slots[i].number != n) return;
    --p.used;
    // The numbers after it that its place would now hide from their search move back.
    const size_t mask = p.slots.size() - 1;
    for (size_t j = (i + 1) & mask; p.slots[j].number != 0; j = (j + 1) & mask) {
      const size_t home = Part::Home(p.slots[j].number, mask);
      if (((j - home) & mask) >= ((j - i) & mask)) {
        p.slots[i] = p.slots[j];
        i = j;
      }
    }
    p.slots[i] = Slot{};
  }

 private:
  static constexpr size_t kParts = 16;
  struct Slot {
    uint64_t number = 0;  // 0: an empty slot
    [[no_unique_address]] Value value{};
  };
  struct Part {
    std::vector<Slot> slots;
    size_t used = 0;
    static size_t Home(uint64_t n, size_t mask) { return static_cast<size_t>(SpreadBits(n)) & mask; }
    // Where `n` is, or the empty slot where it would go.
    size_t At(uint64_t n) const {
      const size_t mask = slots.size() - 1;
      size_t i = Home(n, mask);
      while (slots[i].number != 0 && slots[i].number != n) i = (i + 1) & mask;
      return i;
    }
    void Grow() {
      std::vector<Slot> old(slots.empty() ? 16 : slots.size() * 2);
      old.swap(slots);
      for (const Slot& s : old) {
        if (s.number != 0) slots[At(s.number)] = s;
      }
    }
  };
  Part& PartOf(uint64_t n) { return parts_[SpreadBits(n) >> 60]; }

  std::array<Part, kParts> parts_{};
  bool hasZero_ = false;
  Value zero_{};
};

}  // namespace qz
