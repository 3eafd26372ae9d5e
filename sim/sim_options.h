// SPDX-License-Identifier: GPL-2.0-or-later
// Options of the simulated programmer: the address it hangs on, the variant
// code it answers, and the faults injected into its self-test adapter.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/wiring.h"

namespace qz::sim {

struct Fault {
  enum class Kind {
    StuckHigh,
    StuckLow,
    NoDriveHigh,
    Short,
    CapDead,
    CapSlow,
    GndDead,
    ModGndDead,
    GndAlso,
    VcpDead,
    VhhDead,
    VhhencDead,
    VopDead,
    VopxDead,
    VopSlow,
    OscDead,
    IdWrong,
    Flaky
  };
  Kind kind;
  int pin;            // socket pin P (0 for id-wrong)
  int other;          // Q of short=P:Q and gnd-also=P:Q, K of id-wrong=K, PERCENT of flaky, else 0
  uint32_t seed = 0;  // SEED of flaky=P:PERCENT:SEED
  bool operator==(const Fault&) const = default;
};

struct Options {
  uint16_t at = 0x278;
  int variantCode = 1;
  bool absent = false;
  uint32_t afterSeconds = 0;  // the faults act once the box has been powered this long
  std::string record;         // the file each port write is recorded in (the backend's); empty: none
  std::vector<Fault> faults;
};

// The largest SECONDS of after=SECONDS (a week and a half).
inline constexpr uint32_t kMaxAfterSeconds = 1000000;

// Parses "at=378,variant=8,stuck-high=5,short=12:3" (empty text: defaults).
// On error returns nothing and puts one line, without line end, in *error.
// The options `without` names are unknown here, and the unknown option's
// error leaves them out of the options it lists.
std::optional<Options> ParseOptions(std::string_view text, std::string* error,
                                    std::span<const std::string_view> without = {});

// Every option ParseOptions takes ("at", "variant", ..., then the faults),
// in the order the unknown option's error lists them.
std::vector<std::string> OptionNames();

// A pin set as messages write it: "30, 32, 34 or 40", runs of three or more
// as "8-32".
std::string PinListText(PinMask pins);

// Every fault of the box itself on every pin, and pin pair, its option takes,
// in the order of the option table: all fault options but those of chance
// (flaky) and of what the host sees of the box (id-wrong).
std::vector<Fault> BoxFaults();
// "stuck-low=17", "short=12:3": the option that injects the fault, as ParseOptions reads it.
std::string FaultOptionText(const Fault& fault);
// What the fault models, with its pins: "pin 17 reads low whatever drives it (...)".
std::string FaultWords(const Fault& fault);
// The socket pins the fault names (both of a pair; none for id-wrong).
PinMask FaultPins(const Fault& fault);

// The fault options ("stuck-high", "cap-dead", ...), in the order of their table.
std::vector<std::string> FaultOptionNames();
// The pins a fault option takes (its P of P:Q), as PinListText writes them;
// empty for an option that takes no pin.
std::string FaultOptionPins(std::string_view name);

}  // namespace qz::sim
