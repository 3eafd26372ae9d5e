// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/programmer.h"

namespace qz::sim {

namespace {

constexpr uint8_t kStatusLowBits = 0x07;  // status bits 0-3, which the program masks off

// How long a capacitor pin stays low after the capacitor lets go of it.
constexpr uint64_t kCapRecovery = 20 * kPassesPerUnit;
constexpr uint64_t kCapSlowRecovery = 400 * kPassesPerUnit;
// How long a slow VOP switch takes to raise its pin.
constexpr uint64_t kVopSlowRise = 2 * kPassesPerUnit;

constexpr int kCapacitorPins[4] = {40, 30, 32, 34};

// A step begins with a test value in the control register 0xE7 after the box
// has been left alone this long: the runners wait 200 units between steps,
// while a step's own reset and second half (the ground step's) follow at once.
constexpr uint64_t kIdleBeforeStep = 150 * kPassesPerUnit;

// splitmix64's finaliser: a counter-based draw, the same for the same seed.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The identity sequence positions a host checks, in the order it checks them;
// fault "id-wrong=N" spoils the answer at the N-th of these.
constexpr uint8_t kCheckedIdentityPositions[5] = {0x00, 0x03, 0x11, 0x5E, 0xE3};

uint8_t IdentityByte(uint8_t pos) { return static_cast<uint8_t>((pos * 167 + 0x51) ^ ((pos >> 2) * 29)); }

bool Has(PinMask m, int pin) { return (m & PinBit(pin)) != 0; }

std::string Hex2(uint8_t v) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[v >> 4], digits[v & 0x0F]};
}

// The faults that mark their pin in one mask, by kind; the others (pairs,
// probe positions, flaky pins) keep what they need in lists of their own.
struct MaskOfKind {
  Fault::Kind kind;
  PinMask SimulatedProgrammer::FaultMasks::*mask;
};

using Masks = SimulatedProgrammer::FaultMasks;
constexpr MaskOfKind kMaskOfKind[] = {
    {Fault::Kind::StuckHigh, &Masks::stuckHigh},     {Fault::Kind::StuckLow, &Masks::stuckLow},
    {Fault::Kind::NoDriveHigh, &Masks::noDriveHigh}, {Fault::Kind::CapDead, &Masks::capDead},
    {Fault::Kind::CapSlow, &Masks::capSlow},         {Fault::Kind::GndDead, &Masks::gndDead},
    {Fault::Kind::ModGndDead, &Masks::modGndDead},   {Fault::Kind::VcpDead, &Masks::vcpDead},
    {Fault::Kind::VhhDead, &Masks::vhhDead},         {Fault::Kind::VhhencDead, &Masks::vhhencDead},
    {Fault::Kind::VopDead, &Masks::vopDead},         {Fault::Kind::VopxDead, &Masks::vopxDead},
    {Fault::Kind::VopSlow, &Masks::vopSlow},         {Fault::Kind::OscDead, &Masks::oscDead},
};

}  // namespace

void SimulatedProgrammer::AddFault(const Fault& f) {
  for (const MaskOfKind& m : kMaskOfKind) {
    if (m.kind == f.kind) {
      faults_.*m.mask |= PinBit(f.pin);
      return;
    }
  }
  switch (f.kind) {
    case Fault::Kind::Short:
      faults_.shorts.emplace_back(f.pin, f.other);
      break;
    case Fault::Kind::GndAlso:
      faults_.gndAlso.emplace_back(f.pin, f.other);
      break;
    case Fault::Kind::IdWrong:
      if (f.other >= 1 && f.other <= 5) faults_.wrongIdentity[kCheckedIdentityPositions[f.other - 1]] = true;
      break;
    case Fault::Kind::Flaky:
      faults_.flaky.push_back(f);
      break;
    default:
      break;  // a mask of the table above
  }
}

SimulatedProgrammer::SimulatedProgrammer(const Options& options, Clock& clock)
    : options_(options), clock_(clock), variantOneBoard_(options.variantCode == 1) {
  for (const Fault& f : options_.faults) AddFault(f);
  poweredAt_ = clock_.NowPasses();
  warmAfter_ = static_cast<uint64_t>(options_.afterSeconds / kSecondsPerPass);
  // The box powers up in the safe state: all pins driven high, every switch off.
  for (int k = 0; k < 5; ++k) regs_[0xE0 + k] = 0xFF;
  regs_[0xF6] = 0x80;
  regs_[0xF7] = 0x10;
  drivers_ = DecodeDrivers(regs_, variantOneBoard_);
}

bool SimulatedProgrammer::Answers(uint16_t port) const {
  return !options_.absent && port >= options_.at && port <= options_.at + 2;
}

void SimulatedProgrammer::Out(uint16_t port, uint8_t value) {
  if (!Answers(port)) return;
  if (port == options_.at) {
    data_ = value;
  } else if (port == options_.at + 2) {
    OnControl(value);
  }
}

uint8_t SimulatedProgrammer::In(uint16_t port) {
  if (!Answers(port) || port != options_.at + 1) return 0xFF;
  return StatusByte();
}

void SimulatedProgrammer::OnControl(uint8_t value) {
  const uint8_t before = control_;
  control_ = value;
  if (before == 0x04 && value == 0x00) {
    select_ = data_;  // end of the Init pulse: the data lines hold a select code
  } else if (before == 0x02 && value == 0x00) {
    WriteRegisterValue(select_, data_);  // end of the AutoFeed pulse: a data write
  } else if ((value == 0x01 || value == 0x09) && before != 0x01 && before != 0x09) {
    shown_ = ReadRegisterValue(select_);  // a read-back starts: both nibbles show this value
  }
}

uint8_t SimulatedProgrammer::StatusByte() const {
  if (control_ == 0x01) return static_cast<uint8_t>(((shown_ & 0x0F) << 4) | kStatusLowBits);
  if (control_ == 0x09) return static_cast<uint8_t>((shown_ & 0xF0) | kStatusLowBits);
  return 0xF0 | kStatusLowBits;
}

void SimulatedProgrammer::WriteRegisterValue(uint8_t code, uint8_t value) {
  NoteStepStart(code, value);
  const uint8_t before = regs_[code];
  regs_[code] = value;
  if (code == 0xE7) StepIdentity(before, value);
  TrackTimedDrivers(DecodeDrivers(regs_, variantOneBoard_));
  CheckSafety(code, value);
}

// Once powered up long enough, the faults asked for; before, none.
const SimulatedProgrammer::FaultMasks& SimulatedProgrammer::Faults() {
  return clock_.NowPasses() - poweredAt_ >= warmAfter_ ? faults_ : none_;
}

// Each step that begins draws, for each flaky pin, whether that pin reads
// the wrong level until the next step begins.
void SimulatedProgrammer::NoteStepStart(uint8_t code, uint8_t value) {
  const uint64_t now = clock_.NowPasses();
  const bool idle = !written_ || now - lastWriteAt_ >= kIdleBeforeStep;
  written_ = true;
  lastWriteAt_ = now;
  if (code != 0xE7 || (value != 0x7D && value != 0x87) || !idle) return;
  ++steps_;
  flakyNow_ = 0;
  for (const Fault& f : faults_.flaky) {
    const uint64_t draw = Mix(Mix((uint64_t{f.seed} << 8) | static_cast<uint64_t>(f.pin)) ^ steps_);
    if (draw % 100 < static_cast<uint64_t>(f.other)) flakyNow_ |= PinBit(f.pin);
  }
}

uint8_t SimulatedProgrammer::ReadRegisterValue(uint8_t code) {
  if (code == 0x00) return static_cast<uint8_t>(options_.variantCode);
  if (code == 0xF8) {
    const uint8_t b = IdentityByte(identityPos_);
    return Faults().wrongIdentity[identityPos_] ? static_cast<uint8_t>(~b) : b;
  }
  if (code >= 0xE0 && code <= 0xE4) {
    const int k = code - 0xE0;
    const auto v = static_cast<uint8_t>(Levels() >> (8 * k));
    if (drivers_.oscillator != 0) ++oscReads_[k];
    return v;
  }
  return regs_[code];
}

// A pulse of bit 0 restarts the sequence when bit 1 was clear during it and
// advances it by one when bit 1 was set; clearing bit 1 alone keeps it.
void SimulatedProgrammer::StepIdentity(uint8_t before, uint8_t after) {
  if ((before & 0x01) == 0 || (after & 0x01) != 0) return;
  if (before & 0x02) {
    ++identityPos_;
  } else {
    identityPos_ = 0;
  }
}

// Notes the moments the time-dependent drivers change: a capacitor letting go
// of its pin, a VOP switch going on, the oscillators starting.
void SimulatedProgrammer::TrackTimedDrivers(const Drivers& now) {
  const uint64_t t = clock_.NowPasses();
  const PinMask capDead = Faults().capDead;
  const PinMask wasHeld = drivers_.capacitor & ~capDead;
  const PinMask held = now.capacitor & ~capDead;
  for (int pin : kCapacitorPins) {
    if (Has(wasHeld & ~held, pin)) capReleasedAt_[pin] = t + 1;
  }
  const PinMask vopOn = now.vop & ~drivers_.vop;
  for (int pin = 1; pin <= kPins; ++pin) {
    if (Has(vopOn, pin)) vopOnAt_[pin] = t;
  }
  if (now.oscillator != 0 && drivers_.oscillator == 0) oscReads_ = {};
  drivers_ = now;
}

// The pins pulled to ground by the given ground drivers, the bridges of
// gnd-also faults included.
PinMask SimulatedProgrammer::GroundedBy(PinMask drivers) {
  PinMask g = drivers;
  for (const auto& [p, q] : Faults().gndAlso) {
    if (Has(drivers, p)) g |= PinBit(q);
  }
  return g;
}

// The level of every pin: a ground driver wins, then any supply, then the
// capacitor (also while it recovers), then a running oscillator, then the
// TTL latch. Supplies need their level register set: VHH and VHHenc 0xE6,
// VOP and VOPX 0xE5. Stuck pins and bridges act on the result, and a flaky
// pin drawn for this step reads the other level.
PinMask SimulatedProgrammer::Levels() {
  const uint64_t now = clock_.NowPasses();
  const Drivers& d = drivers_;
  const FaultMasks& f = Faults();

  const PinMask ground = GroundedBy((d.ground & ~f.gndDead) | (d.moduleGround & ~f.modGndDead));

  PinMask supply = d.vcp & ~f.vcpDead;
  if (regs_[0xE6] != 0) supply |= (d.vhh & ~f.vhhDead) | (d.vhhenc & ~f.vhhencDead);
  if (regs_[0xE5] != 0) {
    PinMask vop = d.vop & ~f.vopDead;
    for (int pin = 1; pin <= kPins; ++pin) {
      if (Has(vop & f.vopSlow, pin) && now - vopOnAt_[pin] < kVopSlowRise) vop &= ~PinBit(pin);
    }
    supply |= vop | (d.vopx & ~f.vopxDead);
  }

  PinMask cap = d.capacitor & ~f.capDead;
  for (int pin : kCapacitorPins) {
    const uint64_t released = capReleasedAt_[pin];
    const uint64_t recovery = Has(f.capSlow, pin) ? kCapSlowRecovery : kCapRecovery;
    if (released != 0 && now - (released - 1) < recovery) cap |= PinBit(pin);
  }

  PinMask oscHigh = 0;
  for (int pin = 1; pin <= kPins; ++pin) {
    if (!Has(d.oscillator, pin)) continue;
    if (Has(f.oscDead, pin) || oscReads_[(pin - 1) / 8] % 2 == 0) oscHigh |= PinBit(pin);
  }

  PinMask ttl = 0;
  for (int k = 0; k < 5; ++k) ttl |= PinMask{regs_[0xE0 + k]} << (8 * k);
  ttl &= ~f.noDriveHigh;

  PinMask level = (ttl & ~d.oscillator) | oscHigh;
  level &= ~cap;
  level |= supply;
  level &= ~ground;
  level |= f.stuckHigh;
  level &= ~f.stuckLow;
  // Bridges: P follows Q up; chains of them settle within kPins rounds.
  for (int round = 0; round < kPins; ++round) {
    bool changed = false;
    for (const auto& [p, q] : f.shorts) {
      if (Has(level, q) && !Has(level, p) && !Has(f.stuckLow, p)) {
        level |= PinBit(p);
        changed = true;
      }
    }
    if (!changed) break;
  }
  if (!f.flaky.empty()) level ^= flakyNow_;
  return level & kAllPins;
}

// The monitor watches what the program switches on: a dead switch still
// counts, and a ground bridge (gnd-also) grounds its second pin too. The
// drivers on each pin are kept as a small bit set, and a line is written
// only when a conflict appears or changes.
void SimulatedProgrammer::CheckSafety(uint8_t code, uint8_t value) {
  const Drivers& d = drivers_;
  const PinMask grounds = GroundedBy(d.Grounds());
  struct Named {
    PinMask mask;
    const char* name;
  };
  const Named drivers[] = {{d.vcp, "VCP"},
                           {d.vhh, "VHH"},
                           {d.vhhenc, "VHHenc"},
                           {d.vop, "VOP"},
                           {d.vopx, "VOPX"},
                           {d.ground, "ground"},
                           {d.moduleGround, "module ground"},
                           {grounds, "bridged ground"}};
  constexpr int kSupplies = 5;
  const PinMask atRisk = (d.Supplies() & grounds) | (d.vcp & (d.vhh | d.vhhenc | d.vop | d.vopx)) |
                         (d.vhh & (d.vhhenc | d.vop | d.vopx)) | (d.vhhenc & (d.vop | d.vopx)) | (d.vop & d.vopx);
  for (int pin = 1; pin <= kPins; ++pin) {
    if (!Has(atRisk, pin)) {
      conflict_[pin] = 0;
      continue;
    }
    uint8_t on = 0;
    for (int i = 0; i < kSupplies; ++i) {
      if (Has(drivers[i].mask, pin)) on |= static_cast<uint8_t>(1u << i);
    }
    // One ground kind is named: its own driver, else the module's, else a bridge.
    for (int i = kSupplies; i < 8 && Has(grounds, pin); ++i) {
      if (Has(drivers[i].mask, pin)) {
        on |= static_cast<uint8_t>(1u << i);
        break;
      }
    }
    if (on == conflict_[pin]) continue;
    conflict_[pin] = on;
    std::string what;
    for (int i = 0; i < 8; ++i) {
      if ((on & (1u << i)) == 0) continue;
      what += (what.empty() ? "" : " and ") + std::string(drivers[i].name);
    }
    incidents_.push_back("pin " + std::to_string(pin) + ": " + what + " on together after write 0x" + Hex2(code) +
                         " := 0x" + Hex2(value));
  }
}

uint8_t SimulatedProgrammer::Register(uint8_t code) const { return regs_[code]; }

uint64_t SimulatedProgrammer::PinLevels() { return Levels(); }

const std::vector<std::string>& SimulatedProgrammer::SafetyViolations() const { return incidents_; }

bool SimulatedProgrammer::AllSwitchesOff() const {
  const Drivers& d = drivers_;
  return (d.Supplies() | d.Grounds() | d.capacitor | d.oscillator) == 0;
}

}  // namespace qz::sim
