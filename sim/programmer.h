// SPDX-License-Identifier: GPL-2.0-or-later
// A simulated QZ-9100 programmer with the self-test adapter in its socket,
// seen only through the printer-port protocol. The pin levels it reads back
// come from an electrical model of the drivers on each pin, faults included.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/clock.h"
#include "platform/ports/port_io.h"
#include "sim/sim_options.h"
#include "sim/wiring.h"

namespace qz::sim {

class SimulatedProgrammer : public PortIo {
 public:
  // The clock gives the time (clock.NowPasses(), 1000 passes to a delay
  // unit) for the pins whose level depends on it.
  SimulatedProgrammer(const Options& options, Clock& clock);

  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  void IoPause() override {}
  // The box the program drives is the simulated one, whatever the address.
  std::string DeviceName(uint16_t) override { return "sim"; }

  // For tests:
  uint8_t Register(uint8_t code) const;                      // the value last written
  uint64_t PinLevels();                                      // bit n - 1 = socket pin n as it would read now
  const std::vector<std::string>& SafetyViolations() const;  // one line per incident
  bool AllSwitchesOff() const;                               // no supply, ground, capacitor or oscillator on

  // The faults in force, as masks and lists the electrical model reads.
  struct FaultMasks {
    PinMask stuckHigh = 0, stuckLow = 0, noDriveHigh = 0;
    PinMask capDead = 0, capSlow = 0, gndDead = 0, modGndDead = 0;
    PinMask vcpDead = 0, vhhDead = 0, vhhencDead = 0, vopDead = 0, vopxDead = 0, vopSlow = 0;
    PinMask oscDead = 0;
    std::vector<std::pair<int, int>> shorts;   // P reads high whenever Q is high
    std::vector<std::pair<int, int>> gndAlso;  // grounding P grounds Q
    std::array<bool, 256> wrongIdentity{};     // by sequence position
    std::vector<Fault> flaky;
  };

 private:
  void AddFault(const Fault& f);

  bool Answers(uint16_t port) const;
  void OnControl(uint8_t value);
  void WriteRegisterValue(uint8_t code, uint8_t value);
  uint8_t ReadRegisterValue(uint8_t code);
  void StepIdentity(uint8_t before, uint8_t after);
  void TrackTimedDrivers(const Drivers& now);
  void CheckSafety(uint8_t code, uint8_t value);
  PinMask GroundedBy(PinMask drivers);
  PinMask Levels();
  const FaultMasks& Faults();
  void NoteStepStart(uint8_t code, uint8_t value);
  uint8_t StatusByte() const;

  Options options_;
  Clock& clock_;
  FaultMasks faults_;
  FaultMasks none_;           // the faults before the box has been powered afterSeconds
  uint64_t poweredAt_ = 0;    // clock passes
  uint64_t warmAfter_ = 0;    // passes
  uint64_t lastWriteAt_ = 0;  // clock passes of the last register write
  bool written_ = false;      // a register has been written
  uint64_t steps_ = 0;        // self-test steps begun
  PinMask flakyNow_ = 0;      // the flaky pins that read wrong in the step in progress
  bool variantOneBoard_;

  RegisterFile regs_{};
  uint8_t data_ = 0;
  uint8_t control_ = 0;
  uint8_t select_ = 0;
  uint8_t shown_ = 0;  // the register value shown on the status lines
  uint8_t identityPos_ = 0;

  Drivers drivers_;                     // as switched after the last write
  std::array<uint32_t, 5> oscReads_{};  // reads of each pin-level register while oscillating
  ByPin<uint64_t> capReleasedAt_{};     // time + 1 a capacitor let go of the pin, 0: never
  ByPin<uint64_t> vopOnAt_{};           // time a VOP switch went on

  ByPin<uint8_t> conflict_{};  // drivers in conflict on each pin after the last write (bit set)
  std::vector<std::string> incidents_;
};

}  // namespace qz::sim
