// SPDX-License-Identifier: GPL-2.0-or-later
// What a failing step saw at the read that failed it: the register, the
// value it wanted and the value it got, and from them the pins whose level
// was wrong. The verdict stays the step's (the pin under test); the evidence
// names the pins that read wrong, which may be others.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {

// The pins of the programmer's ZIF socket, numbered 1 to kSocketPins: pins 1
// to kSocketSide down its left side, the rest up its right side.
inline constexpr int kSocketPins = 40;
inline constexpr int kSocketSide = kSocketPins / 2;
// A value for each socket pin, at the pin's number (index 0 unused).
template <typename T>
using ByPin = std::array<T, kSocketPins + 1>;

struct MismatchLog;

struct StepEvidence {
  // The check that failed, which says how the wrong levels read.
  enum class Check : uint8_t {
    None,        // nothing recorded
    Driven,      // walking one over the TTL drivers: the pin alone high
    Switched,    // a supply switch on the pin: the pin alone high
    Grounded,    // a ground driver on the pin: the pin alone low
    CapOn,       // the capacitor on the pin: the pin alone of its register low
    CapOff,      // the capacitor switched off again: the register all high
    OscRunning,  // the oscillator outputs on: the pin seen low once
    OscOff,      // the oscillator outputs off: the register all high
    Recorded,    // read back from a step record: the register and its values, not the check
  };
  Check check = Check::None;
  uint16_t pin = 0;              // the pin under test (driven, switched, grounded)
  const char* driver = nullptr;  // Switched, Grounded: "VCP switch", "ground driver"...
  uint8_t reg = 0;               // the pin-level register read
  uint8_t expected = 0;          // the value the check wanted (OscRunning: the value read with the pin low)
  uint8_t read = 0;              // the value it got

  // A diagnose pass's log (null in a plain run): every mismatch of the step goes there.
  MismatchLog* log = nullptr;

  bool Known() const { return check != Check::None; }
  // Keeps what a check saw; a later record replaces an earlier one, so that
  // the evidence is that of the read behind the step's result.
  void Record(Check c, uint16_t pinUnderTest, uint8_t code, uint8_t want, uint8_t got, const char* by = nullptr) {
    check = c;
    pin = pinUnderTest;
    driver = by;
    reg = code;
    expected = want;
    read = got;
  }
  // A read that stops the step where it differs: a plain run records it and
  // stops (true); a diagnose pass logs it, keeps the first as the evidence
  // and goes on as a healthy pass would (false).
  bool Mismatch(Check c, uint16_t pinUnderTest, uint8_t code, uint8_t want, uint8_t got, const char* by = nullptr);
  // A read that a plain run also goes on after (the oscillator step's last
  // checks): recorded as Record does, and logged; in a diagnose pass it does
  // not replace the evidence of a mismatch that stopped nothing.
  void Note(Check c, uint16_t pinUnderTest, uint8_t code, uint8_t want, uint8_t got);
  // The step's result: in a diagnose pass the pin of its first mismatch that
  // a plain run stops at, else `result`.
  uint8_t Outcome(uint8_t result) const { return held_ ? heldPin_ : result; }
  // A plain run: the step stops at its first mismatch.
  bool StopsAtMismatch() const { return log == nullptr; }

 private:
  bool held_ = false;  // diagnose: a mismatch that a plain run stops at has been seen
  uint8_t heldPin_ = 0;
};

// One read of a diagnose pass that differed from what the step wanted.
struct Mismatch {
  int step = 0;  // its row of the step table, from 1
  StepEvidence::Check check = StepEvidence::Check::None;
  uint16_t pin = 0;    // the pin under test
  std::string driver;  // Switched, Grounded: what was on the pin ("" else)
  uint8_t reg = 0;
  uint8_t expected = 0;
  uint8_t read = 0;
  auto operator<=>(const Mismatch&) const = default;
  bool operator==(const Mismatch&) const = default;
};

// A read a diagnose pass makes after its steps to tell apart faults that
// the steps' reads cannot: one pin of a step's walk made again another way.
struct ExtraRead {
  enum class Kind : uint8_t {
    TtlAlone,  // the TTL step's pin alone high, the five registers read before any is cleared
    VopLate,   // the VOP step's switch on its pin, the five registers read a few units later
  };
  Kind kind = Kind::TtlAlone;
  uint16_t pin = 0;
  auto operator<=>(const ExtraRead&) const = default;
  bool operator==(const ExtraRead&) const = default;
};

// An extra read and the mismatches it found (none: the box read as a healthy one).
struct ExtraReadResult {
  ExtraRead read;
  std::vector<Mismatch> mismatches;
};

// Every mismatch of a diagnose pass, in the order of the reads; `step` is the
// step in progress, which the engine sets. The extra reads after the steps
// keep theirs apart.
struct MismatchLog {
  int step = 0;
  std::vector<Mismatch> mismatches;
  std::vector<ExtraReadResult> extra;
};

// The socket pins whose bits differ between the value expected and the value
// read, in rising order; nothing for evidence without a pin-level register.
std::vector<int> SuspectPins(const StepEvidence& evidence);

// "pin 20 read high while pin 1 was driven (register 0xE2: expected 0x00,
// read 0x08)": what the pins did, then the register; "" when nothing was recorded.
std::string EvidenceText(const StepEvidence& evidence);

// "0xE2".
std::string HexByte(uint8_t value);

// "1 pass", "3 passes": the count and the word for it, `one` or `many`.
std::string Count(uint64_t n, const char* one, const char* many);

// "20", "20 and 21", "3, 20 and 21".
std::string PinListWords(const std::vector<int>& pins);

}  // namespace qz
