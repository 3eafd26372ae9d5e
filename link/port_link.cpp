#include "link/port_link.h"

#include "link/crash_reset.h"
#include "link/timing_watch.h"
#include "platform/crash_replay.h"
#include "platform/port_io.h"
#include "platform/services.h"

namespace qz {

namespace {

inline void OutPause(uint16_t port, uint8_t value) {
  PortIo& io = *Sys().port;
  io.Out(port, value);
  io.IoPause();
}

inline uint16_t DataPort() { return PortBase; }
inline uint16_t StatusPort() { return static_cast<uint16_t>(PortBase + 1); }
inline uint16_t ControlPort() { return static_cast<uint16_t>(PortBase + 2); }

}  // namespace

void SelectRegister(uint8_t code) {
  OutPause(DataPort(), code);
  OutPause(ControlPort(), ctl::Select);
  OutPause(ControlPort(), ctl::Rest);
}

void WriteSelected(uint8_t value) {
  NoteBoxDriven();
  OutPause(DataPort(), value);
  OutPause(ControlPort(), ctl::Write);
  OutPause(ControlPort(), ctl::Rest);
}

uint8_t ReadSelected() {
  PortIo& io = *Sys().port;
  OutPause(ControlPort(), ctl::ReadLow);
  io.IoPause();
  const uint8_t s1 = io.In(StatusPort());
  OutPause(ControlPort(), ctl::ReadHigh);
  const uint8_t s2 = io.In(StatusPort());
  OutPause(ControlPort(), ctl::Rest);
  return static_cast<uint8_t>((s2 & 0xF0) | ((s1 & 0xF0) >> 4));
}

void WriteControl(uint8_t value) { OutPause(ControlPort(), value); }

void ActivatePort() {
  WriteControl(ctl::Rest);
  portActive = true;
  RefreshCrashReset();
  ArmCrashReplay(true);
}

void IdlePort() {
  ArmCrashReplay(false);
  WriteControl(ctl::Idle);
  portActive = false;
}

void WriteRegister(uint8_t code, uint8_t value) {
  SelectRegister(code);
  WriteSelected(value);
}

uint8_t ReadRegister(uint8_t code) {
  SelectRegister(code);
  return ReadSelected();
}

bool PortActive() { return portActive; }

}  // namespace qz
