// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the bytes a terminal sends into BIOS keystrokes: characters (UTF-8
// mapped to CP437) and the extended keys in the xterm, VT220, rxvt, Linux
// console and tmux/screen encodings. A complete key sequence of a key the PC
// keyboard lacks, or one with a parameter out of range, is scan::Unknown.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/keyboard.h"

namespace qz {

// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
inline constexpr uint64_t kEscTimeoutMs = 50;

// Turns the bytes a terminal sends into BIOS keystrokes (platform/terminal/keyboard.h KeyStroke).
class KeyDecoder {
 public:
  void Feed(std::string_view bytes, uint64_t nowMs);  // bytes read at time nowMs
  void Tick(uint64_t nowMs);                          // time passes: a lone ESC older than 50 ms becomes the Esc key
  std::optional<uint64_t> Deadline() const;           // when Tick must next be called (pending ESC), if any
  bool Pop(KeyStroke& out);                           // next decoded keystroke

 private:
  enum class State { Ground, Esc, Csi, Ss3, LinuxFn, String, StringEsc, Utf8 };

  void Settle(uint64_t nowMs);
  void Byte(uint8_t b);
  void GroundByte(uint8_t b);
  void EscByte(uint8_t b);
  void CsiByte(uint8_t b);
  void Ss3Byte(uint8_t b);
  void Utf8Byte(uint8_t b);
  struct Params {
    uint32_t first = 0;  // the first parameter, saturated
    bool firstGiven = false;
    bool outOfRange = false;  // a parameter past kParamLimit, or too many parameter bytes
  };
  static constexpr uint32_t kParamLimit = 65535;

  void Param(uint8_t b);
  Params ParseParams() const;
  void CsiDone(char final);
  void Ss3Done(char final);
  void Utf8Failed();
  void Char(uint8_t ch);
  void Latin1(uint8_t b);
  void Extended(uint8_t scanCode);
  void Abandon(uint8_t b);

  std::deque<KeyStroke> keys_;
  State state_ = State::Ground;
  uint64_t lastByteMs_ = 0;    // arrival of the last byte of the pending sequence
  std::string params_;         // parameter bytes of a CSI or SS3 sequence, the first 16
  bool oddSequence_ = false;   // intermediate bytes: no key
  bool markedParams_ = false;  // private markers or sub-parameters: a reply or report, no key
  bool overlong_ = false;      // more parameter bytes than kept
  uint8_t utf8_[4] = {};
  int utf8Have_ = 0;
  int utf8Need_ = 0;
};

}  // namespace qz
