#include "link/port_link.h"

#include "platform/port_io.h"
#include "platform/services.h"

namespace qz {

uint16_t PortBase = 0;

namespace {

bool portActive = false;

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
  OutPause(ControlPort(), 0x04);
  OutPause(ControlPort(), 0x00);
}

void WriteSelected(uint8_t value) {
  OutPause(DataPort(), value);
  OutPause(ControlPort(), 0x02);
  OutPause(ControlPort(), 0x00);
}

uint8_t ReadSelected() {
  PortIo& io = *Sys().port;
  OutPause(ControlPort(), 0x01);
  io.IoPause();
  const uint8_t s1 = io.In(StatusPort());
  OutPause(ControlPort(), 0x09);
  const uint8_t s2 = io.In(StatusPort());
  OutPause(ControlPort(), 0x00);
  return static_cast<uint8_t>((s2 & 0xF0) | ((s1 & 0xF0) >> 4));
}

void ActivatePort() {
  OutPause(ControlPort(), 0x00);
  portActive = true;
}

void IdlePort() {
  OutPause(ControlPort(), 0xE4);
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
