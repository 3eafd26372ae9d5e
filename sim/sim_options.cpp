// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_options.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/host/decimal.h"
#include "platform/host/quote.h"
#include "platform/ports/printer_ports.h"
#include "sim/wiring.h"

namespace qz::sim {

namespace {

// Selects the grammar that ParseFaultValue applies and so the Fault fields it fills: Pin sets pin;
// PinPair sets pin and other; ProbePair sets other and leaves pin 0; PinPercentSeed sets pin,
// keeps the percentage in other, and sets seed if one is given.
enum class Arg { Pin, PinPair, ProbePair, PinPercentSeed };

// A fault option: its name, the argument it takes, which pins can have it,
// whether it is a fault of the box itself (not one of chance, nor of what
// the host sees of it) and what it models in words, {P} and {Q} standing for its values.
struct FaultOption {
  std::string_view name;
  Fault::Kind kind;
  Arg arg;
  // A function rather than a mask because the table is constexpr and WiredPins is not; the set is
  // worked out at each call.
  PinMask (*allowed)();
  // Empty in the rows that allow all pins: ParsePin has already held the number to 1-40 there, so
  // the message that uses this text cannot arise.
  std::string_view lacking;  // what a pin outside `allowed` lacks
  // BoxFaults leaves out the rows where this is false.
  bool ofTheBox;
  std::string_view words;
};

PinMask AnyPin() { return kAllPins; }
// Binds the family at compile time, which gives the table a plain function pointer that takes no
// arguments.
template <Family F>
PinMask Wired() {
  return WiredPins(F);
}
// gnd-also starts from a pin with either kind of ground driver, so pin 17, which only the module
// register grounds, is allowed along with pin 20.
PinMask AnyGround() { return WiredPins(Family::Ground) | WiredPins(Family::ModuleGround); }

// The row order shows outside: the name lists, the unknown option's error and BoxFaults follow it.
// FindFault and OptionOf return the first match, so a name or a kind must have one row only, and a
// new Fault::Kind needs a row here or OptionOf takes it for the first one.
constexpr FaultOption kFaultOptions[] = {
    {"stuck-high", Fault::Kind::StuckHigh, Arg::Pin, AnyPin, "", true,
     "pin {P} reads high whatever drives it (a short to a supply or a dead input)"},
    {"stuck-low", Fault::Kind::StuckLow, Arg::Pin, AnyPin, "", true,
     "pin {P} reads low whatever drives it (a short to ground or a dead input)"},
    {"no-drive-high", Fault::Kind::NoDriveHigh, Arg::Pin, AnyPin, "", true,
     "the TTL driver of pin {P} cannot drive it high"},
    {"short", Fault::Kind::Short, Arg::PinPair, AnyPin, "", true,
     "pin {P} reads high whenever pin {Q} is high (a bridge from pin {Q} to pin {P})"},
    {"cap-dead", Fault::Kind::CapDead, Arg::Pin, Wired<Family::Capacitor>, "capacitor", true,
     "the 0.1u capacitor switch of pin {P} does nothing"},
    {"cap-slow", Fault::Kind::CapSlow, Arg::Pin, Wired<Family::Capacitor>, "capacitor", true,
     "the 0.1u capacitor of pin {P} holds it low too long after it is switched off"},
    {"gnd-dead", Fault::Kind::GndDead, Arg::Pin, Wired<Family::Ground>, "ground driver in 0xEF/0xF6/0xF7", true,
     "the ground driver of pin {P} (0xEF/0xF6/0xF7) does nothing"},
    {"modgnd-dead", Fault::Kind::ModGndDead, Arg::Pin, Wired<Family::ModuleGround>, "module ground driver", true,
     "the module ground driver of pin {P} does nothing"},
    {"gnd-also", Fault::Kind::GndAlso, Arg::PinPair, AnyGround, "ground driver", true,
     "grounding pin {P} grounds pin {Q} too (a bridge from the ground driver of pin {P} to pin {Q})"},
    {"vcp-dead", Fault::Kind::VcpDead, Arg::Pin, Wired<Family::Vcp>, "VCP switch", true,
     "the VCP switch of pin {P} does nothing"},
    {"vhh-dead", Fault::Kind::VhhDead, Arg::Pin, Wired<Family::Vhh>, "VHH switch", true,
     "the VHH switch of pin {P} does nothing"},
    {"vhhenc-dead", Fault::Kind::VhhencDead, Arg::Pin, Wired<Family::Vhhenc>, "VHHenc switch", true,
     "the VHHenc switch of pin {P} does nothing"},
    {"vop-dead", Fault::Kind::VopDead, Arg::Pin, Wired<Family::Vop>, "VOP switch", true,
     "the VOP switch of pin {P} does nothing"},
    {"vopx-dead", Fault::Kind::VopxDead, Arg::Pin, Wired<Family::Vopx>, "VOPX switch", true,
     "the VOPX switch of pin {P} does nothing"},
    {"vop-slow", Fault::Kind::VopSlow, Arg::Pin, Wired<Family::Vop>, "VOP switch", true,
     "the VOP switch of pin {P} raises it too slowly"},
    {"osc-dead", Fault::Kind::OscDead, Arg::Pin, Wired<Family::Oscillator>, "oscillator", true,
     "the oscillator output on pin {P} does not run"},
    {"id-wrong", Fault::Kind::IdWrong, Arg::ProbePair, AnyPin, "", false,
     "the box answers a wrong identity byte at probe pair {Q}"},
    {"flaky", Fault::Kind::Flaky, Arg::PinPercentSeed, AnyPin, "", false,
     "pin {P} reads the wrong level in {Q} percent of the steps"},
};

std::string Quote(std::string_view s) { return QuoteForMessage(s); }

// Null means that the name is not a fault; ParseItem relies on this to tell box options from
// faults.
const FaultOption* FindFault(std::string_view name) {
  for (const FaultOption& f : kFaultOptions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const FaultOption& OptionOf(Fault::Kind kind) {
  for (const FaultOption& f : kFaultOptions) {
    if (f.kind == kind) return f;
  }
  // Reached only by a kind without a row; it keeps the returned reference valid.
  return kFaultOptions[0];
}

// What a fault option takes, as its error messages say it.
std::string Takes(const FaultOption& f) {
  const std::string name(f.name);
  switch (f.arg) {
    case Arg::ProbePair:
      return name + " takes a probe pair 1-5";
    case Arg::PinPercentSeed:
      return name + " takes P:PERCENT or P:PERCENT:SEED, P a pin 1-40, PERCENT 0-100, SEED 0-4294967295";
    case Arg::PinPair:
      // For short both pins are free, while gnd-also limits P to the pins with a ground driver and
      // leaves Q free, so its text has to list P's pins.
      if (f.allowed() == kAllPins) return name + " takes two different pins P:Q, each 1-40";
      return name + " takes two different pins P:Q, P one of " + PinListText(f.allowed()) + ", Q 1-40";
    case Arg::Pin:
      break;
  }
  return name + " takes pins " + PinListText(f.allowed());
}

// The options that are not faults, in the order the option list gives them.
constexpr std::string_view kBoxOptions[] = {"at", "variant", "absent", "after", "record"};

bool Among(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The options taken, those `without` names left out, as the unknown option's error lists them.
std::string OptionList(std::span<const std::string_view> without) {
  std::string list;
  for (const std::string& name : OptionNames()) {
    if (!Among(name, without)) list += (list.empty() ? "" : ", ") + name;
  }
  return list;
}

// A socket pin 1..40; on error fills *error with a line about `item`.
bool ParsePin(std::string_view s, std::string_view item, int* pin, std::string* error) {
  const std::optional<uint64_t> v = ParseDecimal(s);
  if (!v) {
    *error = "sim: bad pin number " + Quote(s) + " in " + Quote(item);
    return false;
  }
  // The range is tested on the 64-bit value, before the cast to int, so a huge number is refused
  // instead of wrapping into 1-40.
  if (*v < 1 || *v > kPins) {
    *error = "sim: pin " + std::string(s) + " out of range 1-40 in " + Quote(item);
    return false;
  }
  *pin = static_cast<int>(*v);
  return true;
}

// flaky=P:PERCENT[:SEED] into the fault's pin, other and seed.
bool ParsePinPercentSeed(std::string_view value, std::string_view item, Fault& fault, std::string* error) {
  // Splits at the first two colons: "12:30:7" gives pin 12, percentage 30 and seed 7.
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) {
    *error = "sim: option 'flaky' needs P:PERCENT in " + Quote(item);
    return false;
  }
  if (!ParsePin(value.substr(0, colon), item, &fault.pin, error)) return false;
  std::string_view rest = value.substr(colon + 1);
  const size_t second = rest.find(':');
  // Without a second colon, second is npos and substr takes all of rest, so "12:30" yields the
  // percentage text "30".
  const std::string_view percentText = rest.substr(0, second);
  const std::optional<uint64_t> percent = ParseDecimal(percentText);
  if (!percent || *percent > 100) {
    *error = "sim: percentage " + Quote(percentText) + " is not a whole number 0-100 in " + Quote(item);
    return false;
  }
  fault.other = static_cast<int>(*percent);
  // The seed is optional; the fault then keeps its default seed of 0.
  if (second == std::string_view::npos) return true;
  const std::string_view seedText = rest.substr(second + 1);
  const std::optional<uint64_t> seed = ParseDecimal(seedText);
  if (!seed || *seed > 0xFFFFFFFFu) {
    *error = "sim: seed " + Quote(seedText) + " is not a whole number 0-4294967295 in " + Quote(item);
    return false;
  }
  fault.seed = static_cast<uint32_t>(*seed);
  return true;
}

// What the at= option takes, as its messages say it.
std::string AtTakes() { return "at takes " + std::string(kPrinterPortAddressForms); }

bool ParseAddress(std::string_view value, std::string_view item, Options& o, std::string* error) {
  // The parser returns an index into kPrinterPortBases, not the address itself.
  const std::optional<uint16_t> index = ParsePrinterPortAddress(value);
  if (!index) {
    *error = "sim: address " + Quote(value) + " is not 0x3BC, 0x378 or 0x278 in " + Quote(item) + "; " + AtTakes();
    return false;
  }
  o.at = kPrinterPortBases[*index];
  return true;
}

bool ParseFaultValue(const FaultOption& f, std::string_view value, std::string_view item, Options& o,
                     std::string* error) {
  // Fields that the option does not set stay 0, which Fault promises for pin in id-wrong and for
  // other in the single-pin faults.
  Fault fault{f.kind, 0, 0};
  switch (f.arg) {
    case Arg::ProbePair: {
      const std::optional<uint64_t> k = ParseDecimal(value);
      if (!k) {
        *error = "sim: bad number " + Quote(value) + " in " + Quote(item);
        return false;
      }
      if (*k < 1 || *k > 5) {
        *error = "sim: probe pair " + std::string(value) + " out of range 1-5 in " + Quote(item);
        return false;
      }
      // The probe pair is kept in other, which is why the words of id-wrong print it through {Q}.
      fault.other = static_cast<int>(*k);
      break;
    }
    case Arg::PinPair: {
      const size_t colon = value.find(':');
      if (colon == std::string_view::npos) {
        *error = "sim: option " + Quote(f.name) + " needs two pins P:Q in " + Quote(item);
        return false;
      }
      // P comes before the colon: "12:3" gives pin 12 and other 3, and swapping them would model a
      // different fault.
      if (!ParsePin(value.substr(0, colon), item, &fault.pin, error)) return false;
      if (!ParsePin(value.substr(colon + 1), item, &fault.other, error)) return false;
      if (fault.pin == fault.other) {
        *error = "sim: the two pins must differ in " + Quote(item);
        return false;
      }
      break;
    }
    case Arg::Pin:
      if (!ParsePin(value, item, &fault.pin, error)) return false;
      break;
    case Arg::PinPercentSeed:
      if (!ParsePinPercentSeed(value, item, fault, error)) return false;
      break;
  }
  // Only P is checked against the wiring. cap-dead=5 is refused, since the capacitors are on pins
  // 30, 32, 34 and 40, but gnd-also=20:5 passes although pin 5 has no ground driver. Probe pairs
  // must be left out of the test: their pin is 0, for which PinBit gives an empty mask.
  if (f.arg != Arg::ProbePair && (f.allowed() & PinBit(fault.pin)) == 0) {
    *error = "sim: pin " + std::to_string(fault.pin) + " has no " + std::string(f.lacking) + " in " + Quote(item);
    return false;
  }
  // Faults add up in the order given, and a repeated one is stored again; failed values have
  // returned before this point.
  o.faults.push_back(fault);
  return true;
}

// A fault option's error also says what the option takes.
bool ParseFault(const FaultOption& f, std::string_view value, std::string_view item, Options& o, std::string* error) {
  if (ParseFaultValue(f, value, item, o, error)) return true;
  *error += "; " + Takes(f);
  return false;
}

std::string AfterTakes() {
  return "after takes the seconds the box is powered before its faults act, 0-" + std::to_string(kMaxAfterSeconds);
}

// Handles one NAME or NAME=VALUE item. It settles first whether the name is known, then absent,
// then that a value is there, and last what the value means; the later steps rely on the earlier
// ones. A box option given twice keeps its last value, while faults accumulate.
bool ParseItem(std::string_view item, std::string_view text, Options& o, std::string* error,
               std::span<const std::string_view> without) {
  if (item.empty()) {
    *error = "sim: empty option in " + Quote(text);
    return false;
  }
  // Only the first '=' splits, so a record file name may itself contain one. It cannot contain a
  // comma, because ParseOptions has already cut the text there.
  const size_t eq = item.find('=');
  const std::string_view name = item.substr(0, eq);
  const bool hasValue = eq != std::string_view::npos;
  const std::string_view value = hasValue ? item.substr(eq + 1) : std::string_view{};
  const FaultOption* fault = FindFault(name);
  // A name in `without` is refused even if it has a row or is a box option. Past this test, a null
  // fault means that the name is one of kBoxOptions.
  if (Among(name, without) || (fault == nullptr && !Among(name, kBoxOptions))) {
    *error = "sim: unknown option " + Quote(name) + "; the options are " + OptionList(without);
    return false;
  }

  // Must come before the check for a missing value, as this is the one option that has none;
  // "absent=" is refused too.
  if (name == "absent") {
    if (hasValue) {
      *error = "sim: option 'absent' takes no value in " + Quote(item);
      return false;
    }
    o.absent = true;
    return true;
  }

  // "at" and "at=" get the same error. For record this also matters because an empty
  // Options::record means that nothing is recorded.
  if (!hasValue || value.empty()) {
    *error = "sim: option " + Quote(name) + " needs a value in " + Quote(item);
    if (fault != nullptr) *error += "; " + Takes(*fault);
    if (name == "at") *error += "; " + AtTakes();
    if (name == "variant") *error += "; variant takes a decimal number 0-255";
    if (name == "after") *error += "; " + AfterTakes();
    if (name == "record") *error += "; record takes the file to record the port writes in";
    return false;
  }
  if (name == "record") {
    // The path is taken as it stands; whether the file can be created shows only when OpenSim
    // opens it.
    o.record = std::string(value);
    return true;
  }
  if (name == "after") {
    const std::optional<uint64_t> v = ParseDecimal(value);
    // The limit is applied before the value is narrowed to 32 bits.
    if (!v || *v > kMaxAfterSeconds) {
      *error = "sim: bad number of seconds " + Quote(value) + " in " + Quote(item) + "; " + AfterTakes();
      return false;
    }
    o.afterSeconds = static_cast<uint32_t>(*v);
    return true;
  }
  if (name == "at") return ParseAddress(value, item, o, error);
  if (name == "variant") {
    const std::optional<uint64_t> v = ParseDecimal(value);
    if (!v) {
      *error = "sim: bad number " + Quote(value) + " in " + Quote(item) + "; variant takes a decimal number 0-255";
      return false;
    }
    if (*v > 255) {
      *error = "sim: variant " + std::string(value) + " out of range 0-255 in " + Quote(item);
      return false;
    }
    o.variantCode = static_cast<int>(*v);
    return true;
  }
  // The pointer cannot be null here: each name in kBoxOptions has returned above. A new box option
  // needs its own branch before this line.
  return ParseFault(*fault, value, item, o, error);
}

}  // namespace

// Walks the pins upwards and gathers each run of neighbours into one part, then joins the parts.
// The pins of Family::Ground come out as "1, 8, 10, 11, 14, 16, 20, 21, 25, 27-30 or 40". An empty
// set gives empty text.
std::string PinListText(PinMask pins) {
  std::vector<std::string> parts;
  for (int pin = 1; pin <= kPins; ++pin) {
    if ((pins & PinBit(pin)) == 0) continue;
    int last = pin;
    while (last < kPins && (pins & PinBit(last + 1)) != 0) ++last;
    // A run of two stays as two numbers (10, 11); from three pins on it becomes a range (27-30).
    if (last - pin >= 2) {
      parts.push_back(std::to_string(pin) + "-" + std::to_string(last));
    } else {
      for (int p = pin; p <= last; ++p) parts.push_back(std::to_string(p));
    }
    // Skips the run just written; the loop's increment then moves on to the pin after it.
    pin = last;
  }
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The last part is joined with "or", the earlier ones with commas; a single part gets neither.
    if (i > 0) text += i + 1 == parts.size() ? " or " : ", ";
    text += parts[i];
  }
  return text;
}

std::vector<std::string> OptionNames() {
  std::vector<std::string> names(std::begin(kBoxOptions), std::end(kBoxOptions));
  for (const FaultOption& f : kFaultOptions) names.emplace_back(f.name);
  return names;
}

std::vector<std::string> FaultOptionNames() {
  std::vector<std::string> names;
  for (const FaultOption& f : kFaultOptions) names.emplace_back(f.name);
  return names;
}

std::string FaultOptionPins(std::string_view name) {
  const FaultOption* f = FindFault(name);
  // An unknown name and id-wrong both give empty text, so a caller cannot tell them apart by the
  // result. flaky does take a pin and gives "1-40".
  if (f == nullptr || f->arg == Arg::ProbePair) return {};
  return PinListText(f->allowed());
}

// Goes through row, then P, then Q, each upwards. Pairs are ordered, since P:Q and Q:P are
// different faults: short alone yields 40 x 39 = 1560 entries, and gnd-also 18 x 39 = 702.
std::vector<Fault> BoxFaults() {
  std::vector<Fault> faults;
  for (const FaultOption& f : kFaultOptions) {
    if (!f.ofTheBox) continue;
    for (int pin = 1; pin <= kPins; ++pin) {
      if ((f.allowed() & PinBit(pin)) == 0) continue;
      // The rows that get this far take either one pin or a pair, so whatever is not a pair needs
      // just P.
      if (f.arg != Arg::PinPair) {
        faults.push_back({f.kind, pin, 0});
        continue;
      }
      for (int other = 1; other <= kPins; ++other) {
        // Skips P = Q, which ParseFaultValue would refuse.
        if (other != pin) faults.push_back({f.kind, pin, other});
      }
    }
  }
  return faults;
}

std::string FaultOptionText(const Fault& fault) {
  const FaultOption& f = OptionOf(fault.kind);
  std::string text = std::string(f.name) + "=";
  switch (f.arg) {
    case Arg::Pin:
      return text + std::to_string(fault.pin);
    case Arg::PinPair:
      return text + std::to_string(fault.pin) + ":" + std::to_string(fault.other);
    case Arg::ProbePair:
      return text + std::to_string(fault.other);
    case Arg::PinPercentSeed:
      // The seed is written even when it is 0, so flaky=5:20 comes back as "flaky=5:20:0", which
      // parses to an equal Fault.
      return text + std::to_string(fault.pin) + ":" + std::to_string(fault.other) + ":" + std::to_string(fault.seed);
  }
  return text;
}

std::string FaultWords(const Fault& fault) {
  std::string text(OptionOf(fault.kind).words);
  for (const auto& [mark, value] : {std::pair{"{P}", fault.pin}, std::pair{"{Q}", fault.other}}) {
    // Replaces each occurrence, as the words of short and gnd-also name a pin more than once.
    // Searching again from the start still ends, because the digits put in never contain a mark.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      // 3 is the length of "{P}" and of "{Q}".
      text.replace(at, 3, std::to_string(value));
    }
  }
  return text;
}

PinMask FaultPins(const Fault& fault) {
  const Arg arg = OptionOf(fault.kind).arg;
  if (arg == Arg::ProbePair) return 0;
  // other counts as a pin only for pairs; for flaky it holds the percentage, which would otherwise
  // mark an unrelated pin.
  return PinBit(fault.pin) | (arg == Arg::PinPair ? PinBit(fault.other) : 0);
}

// Cuts the text at commas and passes the items to ParseItem from left to right, stopping at the
// first error. *error is written only on failure, so a caller should go by the returned optional
// and not by the text.
std::optional<Options> ParseOptions(std::string_view text, std::string* error,
                                    std::span<const std::string_view> without) {
  std::string scratch;
  // Lets a caller pass null for error: the helpers write through the pointer without testing it.
  std::string* err = error != nullptr ? error : &scratch;
  Options o;
  // Must come before the loop, which would see empty text as one empty item and refuse it.
  if (text.empty()) return o;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // The options read so far are dropped with o, so a caller never gets a half-applied set.
    if (!ParseItem(item, text, o, err, without)) return std::nullopt;
    // Tested after the item is parsed, so the last one is handled as well. A trailing comma, as in
    // "absent,", leads to one more, empty item and therefore an error.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return o;
}

}  // namespace qz::sim
