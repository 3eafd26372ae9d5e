// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/selftest/register_box.h"

namespace qz::test {

void RegisterBox::Out(uint16_t port, uint8_t value) {
  if (port == base_) {
    data_ = value;
    return;
  }
  if (port != base_ + 2) return;
  // Select and write latch on the falling edge of their control pulses.
  if (value == 0x00 && control_ == 0x04) selected_ = data_;
  if (value == 0x00 && control_ == 0x02) {
    regs[selected_] = data_;
    if (onWrite) onWrite(selected_, data_);
  }
  if (value == 0x01 && control_ != 0x09) shown_ = answer ? answer(selected_) : regs[selected_];
  control_ = value;
}

uint8_t RegisterBox::In(uint16_t port) {
  if (port != base_ + 1) return 0xFF;
  if (control_ == 0x01) return static_cast<uint8_t>((shown_ & 0x0F) << 4);
  if (control_ == 0x09) return static_cast<uint8_t>(shown_ & 0xF0);
  return 0xFF;
}

}  // namespace qz::test
