// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/port_link.h"

#include "platform/host/signals.h"
#include "platform/ports/crash_replay.h"
#include "platform/ports/port_io.h"

namespace qz {

namespace {

inline void OutPause(PortIo& io, uint16_t port, uint8_t value) {
  io.Out(port, value);
  io.IoPause();
}

}  // namespace

// A watch that is running or waiting for a reset still holds stops; they are given back here,
// because no later NoteBoxReset of this Link can do it.
Link::~Link() {
  if (watch_.running || watch_.releaseAtReset) HoldStops(false);
  if (portActive_) ArmCrashReplay(false);
}

void Link::SelectRegister(uint8_t code) {
  watch_.accesses += 3;
  const auto control = static_cast<uint16_t>(PortBase + 2);
  OutPause(*port_, PortBase, code);
  OutPause(*port_, control, ctl::Select);
  OutPause(*port_, control, ctl::Rest);
}

// Marks the box as driven, which SelectRegister does not, so ReadRegister leaves the at-rest state
// alone.
void Link::WriteSelected(uint8_t value) {
  NoteBoxDriven();
  watch_.accesses += 3;
  const auto control = static_cast<uint16_t>(PortBase + 2);
  OutPause(*port_, PortBase, value);
  OutPause(*port_, control, ctl::Write);
  OutPause(*port_, control, ctl::Rest);
}

uint8_t Link::ReadSelected() {
  PortIo& io = *port_;
  // Three control writes and two status reads; the pauses are not counted.
  watch_.accesses += 5;
  const auto status = static_cast<uint16_t>(PortBase + 1);
  const auto control = static_cast<uint16_t>(PortBase + 2);
  OutPause(io, control, ctl::ReadLow);
  io.IoPause();
  const uint8_t s1 = io.In(status);
  OutPause(io, control, ctl::ReadHigh);
  const uint8_t s2 = io.In(status);
  OutPause(io, control, ctl::Rest);
  // With s1 = 0x1F and s2 = 0x57 this gives 0x50 | 0x01 = 0x51; the low four status bits are
  // dropped.
  return static_cast<uint8_t>((s2 & 0xF0) | ((s1 & 0xF0) >> 4));
}

void Link::WriteControl(uint8_t value) {
  ++watch_.accesses;
  OutPause(*port_, static_cast<uint16_t>(PortBase + 2), value);
}

void Link::ActivatePort() {
  WriteControl(ctl::Rest);
  portActive_ = true;
  RefreshCrashReset();
  ArmCrashReplay(true);
}

void Link::IdlePort() {
  // Disarmed before the idle byte goes out, so that no replay drives the port once it is let go.
  ArmCrashReplay(false);
  WriteControl(ctl::Idle);
  portActive_ = false;
}

void Link::WriteRegister(uint8_t code, uint8_t value) {
  SelectRegister(code);
  WriteSelected(value);
}

uint8_t Link::ReadRegister(uint8_t code) {
  SelectRegister(code);
  return ReadSelected();
}

}  // namespace qz
