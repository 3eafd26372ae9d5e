// SPDX-License-Identifier: GPL-2.0-or-later
// A programmer reduced to its register file, for the step tests: it speaks
// the printer-port protocol, keeps every value written and answers each
// register read through a function the test gives.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "platform/ports/port_io.h"

namespace qz::test {

class RegisterBox : public PortIo {
 public:
  explicit RegisterBox(uint16_t base) : base_(base) {}

  // Last value written to each register.
  std::array<uint8_t, 256> regs{};
  // The value a read of `code` gives; unset: the value last written.
  std::function<uint8_t(uint8_t code)> answer;
  // Told of every register write, after it is stored.
  std::function<void(uint8_t code, uint8_t value)> onWrite;

  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  void IoPause() override {}

 private:
  uint16_t base_;
  uint8_t data_ = 0;
  uint8_t control_ = 0;
  uint8_t selected_ = 0;
  uint8_t shown_ = 0;
};

}  // namespace qz::test
