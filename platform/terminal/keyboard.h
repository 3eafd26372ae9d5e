// SPDX-License-Identifier: GPL-2.0-or-later
// Keystrokes as the PC BIOS delivers them: character code and scan code.
#pragma once
#include <cstdint>

namespace qz {

struct KeyStroke {
  uint8_t ch = 0;    // character code, 0 for keys without one
  uint8_t scan = 0;  // scan code
  bool operator==(const KeyStroke&) const = default;
};

// Scan codes of the keys without a character.
namespace scan {
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41, F8 = 0x42,
                         F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
inline constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F, Down = 0x50,
                         PgDn = 0x51, Ins = 0x52, Del = 0x53;
// A complete key sequence of a key the PC keyboard lacks (F13, keypad 5 and
// the like): no key of the keyboard has this code, so no menu acts on it.
inline constexpr uint8_t Unknown = 0xFF;
}  // namespace scan

// The keystroke queue. Both calls bring the screen up to date first.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a keystroke can be taken without waiting; takes nothing.
  virtual bool KeyAvailable() = 0;
  // The oldest keystroke, waiting for one if none is queued.
  virtual KeyStroke WaitKey() = 0;
};

}  // namespace qz
