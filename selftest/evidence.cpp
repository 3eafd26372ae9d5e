// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/evidence.h"

#include <cstdio>

#include "selftest/pin_tables.h"

namespace qz {

// The return value tells the step whether to stop. Without a log the mismatch is recorded and true
// ends the step; with one every mismatch is appended and false lets the step run on. The evidence
// then keeps only the first mismatch, guarded by held_, so later ones cannot replace what the
// failure is reported with.
bool StepEvidence::Mismatch(Check c, uint16_t pinUnderTest, uint8_t code, uint8_t want, uint8_t got, const char* by) {
  if (log == nullptr) {
    Record(c, pinUnderTest, code, want, got, by);
    return true;
  }
  log->mismatches.push_back({log->step, c, pinUnderTest, by != nullptr ? by : "", code, want, got});
  if (!held_) {
    Record(c, pinUnderTest, code, want, got, by);
    held_ = true;
    heldPin_ = static_cast<uint8_t>(pinUnderTest);
  }
  return false;
}

// Adds to the log and the evidence without asking the step to stop. It leaves held_ unset, so a
// later Mismatch still records over it, while a mismatch already held is not disturbed.
void StepEvidence::Note(Check c, uint16_t pinUnderTest, uint8_t code, uint8_t want, uint8_t got) {
  if (log != nullptr) log->mismatches.push_back({log->step, c, pinUnderTest, "", code, want, got});
  if (!held_) Record(c, pinUnderTest, code, want, got);
}

namespace {

using Check = StepEvidence::Check;

// "pin 20 read", "pins 20 and 21 read".
std::string Pins(const std::vector<int>& pins) { return (pins.size() == 1 ? "pin " : "pins ") + PinListWords(pins); }

std::string Pin(int pin) { return "pin " + std::to_string(pin); }

// The wrong levels of the pins other than the one under test.
std::string OthersText(const StepEvidence& e, const std::vector<int>& pins, bool high) {
  // Only wrong pins get here, so the level read is also the opposite of the one expected.
  const std::string level = high ? " read high" : " read low";
  const std::string p = Pin(e.pin);
  const std::string driver = e.driver != nullptr ? e.driver : "switch";
  switch (e.check) {
    case Check::Driven:
      return Pins(pins) + level + " while " + p + " was driven";
    case Check::Switched:
      return Pins(pins) + level + " while the " + driver + " of " + p + " was on";
    case Check::Grounded:
      return Pins(pins) + level + " while " + p + " was grounded";
    case Check::CapOn:
      return Pins(pins) + level + " while the capacitor was on " + p;
    case Check::CapOff:
      return Pins(pins) + level + " after the capacitor of " + p + " was switched off";
    case Check::OscRunning:
    case Check::OscOff:
      return Pins(pins) + level + " after the oscillators were switched off";
    case Check::None:
    case Check::Recorded:
      break;
  }
  return "";
}

// The wrong level of the pin under test itself.
std::string OwnText(const StepEvidence& e, bool high) {
  const std::string p = Pin(e.pin);
  const std::string driver = e.driver != nullptr ? e.driver : "switch";
  switch (e.check) {
    case Check::Driven:
      return p + (high ? " read high while not driven" : " read low while driven high");
    case Check::Switched:
    case Check::Grounded:
      return p + " did not follow its " + driver + (high ? " (read high)" : " (read low)");
    case Check::CapOn:
      return p + " did not follow its capacitor switch" + (high ? " (read high)" : " (read low)");
    case Check::CapOff:
      return p + (high ? " read high" : " stayed low") + " after its capacitor was switched off";
    // The level is left out here, since the wording already implies a pin that stayed high.
    case Check::OscRunning:
      return p + " never read low while the oscillators ran";
    case Check::OscOff:
      return p + (high ? " read high" : " read low") + " after the oscillators were switched off";
    case Check::None:
    case Check::Recorded:
      break;
  }
  return "";
}

}  // namespace

std::string HexByte(uint8_t value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", value);
  return buf;
}

// Zero takes the plural form, as does every count but 1.
std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string PinListWords(const std::vector<int>& pins) {
  std::string text;
  for (size_t i = 0; i < pins.size(); ++i) {
    // The last gap gets "and", the earlier ones a comma: 17, 18, 20 gives "17, 18 and 20". An
    // empty list gives an empty string.
    if (i > 0) text += i + 1 == pins.size() ? " and " : ", ";
    text += std::to_string(pins[i]);
  }
  return text;
}

// The XOR leaves a 1 for each bit that differs: expected 0xFF and read 0xF7 give 0x08, so only bit
// 3 is looked up. Bits for which LatchPin returns 0 are skipped, so the list can be empty although
// the bytes differ.
std::vector<int> SuspectPins(const StepEvidence& evidence) {
  std::vector<int> pins;
  if (!evidence.Known()) return pins;
  const unsigned wrong = static_cast<unsigned>(evidence.expected ^ evidence.read);
  for (int bit = 0; bit < 8; ++bit) {
    if ((wrong & (1u << bit)) == 0) continue;
    if (const uint16_t pin = LatchPin(evidence.reg, bit); pin != 0) pins.push_back(pin);
  }
  return pins;
}

std::string EvidenceText(const StepEvidence& e) {
  if (!e.Known()) return "";
  std::vector<int> othersHigh, othersLow;
  std::string own;
  for (const int pin : SuspectPins(e)) {
    // Turns the pin back into its register bit, pin 20 into (20 - 1) % 8 = 3. This must stay the
    // inverse of LatchPin, or the level is taken from another pin's bit.
    const auto bit = static_cast<unsigned>((pin - 1) % 8);
    const bool high = (e.read >> bit & 1u) != 0;
    if (pin == e.pin) {
      own = OwnText(e, high);
    } else {
      (high ? othersHigh : othersLow).push_back(pin);
    }
  }
  std::string text = own;
  // The pin under test comes first, then the others that read high, then those that read low;
  // comparing the pointer tells which list is in hand.
  for (const auto* pins : {&othersHigh, &othersLow}) {
    if (pins->empty()) continue;
    if (!text.empty()) text += "; ";
    text += OthersText(e, *pins, pins == &othersHigh);
  }
  // Reached when no differing bit belongs to a pin, or when the check has no wording of its own,
  // as with Recorded.
  if (text.empty()) text = Pin(e.pin) + " failed its check";
  return text + " (register " + HexByte(e.reg) + ": expected " + HexByte(e.expected) + ", read " + HexByte(e.read) +
         ")";
}

}  // namespace qz
