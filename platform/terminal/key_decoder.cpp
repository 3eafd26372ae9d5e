// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/terminal/cp437.h"

namespace qz {
namespace {

// Scan codes of the US PC keyboard for the ASCII codes it types.
constexpr std::array<uint8_t, 128> kAsciiScan = [] {
  std::array<uint8_t, 128> t{};
  auto row = [&t](std::string_view keys, uint8_t first) {
    for (char c : keys) t[static_cast<uint8_t>(c)] = first++;
  };
  row("1234567890-=", 0x02);
  row("!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", 0x10);
  row("QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", 0x1E);
  row("ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", 0x2B);
  row("|ZXCVBNM<>?", 0x2B);
  t[' '] = 0x39;
  // Ctrl with a letter gives the letter's key.
  for (int c = 1; c <= 26; ++c) t[static_cast<size_t>(c)] = t[static_cast<size_t>('a' + c - 1)];
  t[0x00] = 0x03;  // Ctrl-@ is Ctrl-2
  t[0x08] = 0x0E;  // Backspace
  t[0x09] = 0x0F;  // Tab
  t[0x0D] = 0x1C;  // Enter
  t[0x1B] = 0x01;  // Esc
  t[0x1C] = 0x2B;  // Ctrl-backslash
  t[0x1D] = 0x1B;  // Ctrl-]
  t[0x1E] = 0x07;  // Ctrl-^ is Ctrl-6
  t[0x1F] = 0x0C;  // Ctrl-_ is Ctrl-minus
  t[0x7F] = 0x0E;  // Backspace
  return t;
}();

constexpr KeyStroke kEscKey{27, 0x01};

// Keys of the numbered sequences CSI n ~ (and rxvt's CSI n $, n ^, n @).
uint8_t NumberedKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::Home;
    case 2:
      return scan::Ins;
    case 3:
      return scan::Del;
    case 4:
    case 8:
      return scan::End;
    case 5:
      return scan::PgUp;
    case 6:
      return scan::PgDn;
    case 11:
      return scan::F1;
    case 12:
      return scan::F2;
    case 13:
      return scan::F3;
    case 14:
      return scan::F4;
    case 15:
      return scan::F5;
    case 17:
      return scan::F6;
    case 18:
      return scan::F7;
    case 19:
      return scan::F8;
    case 20:
      return scan::F9;
    case 21:
      return scan::F10;
    case 23:
      return scan::F11;
    case 24:
      return scan::F12;
    default:
      return 0;
  }
}

// Keys of the sequences that end in a letter, after CSI or SS3.
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A':
    case 'a':
      return scan::Up;
    case 'B':
    case 'b':
      return scan::Down;
    case 'C':
    case 'c':
      return scan::Right;
    case 'D':
    case 'd':
      return scan::Left;
    case 'H':
      return scan::Home;
    case 'F':
      return scan::End;
    case 'P':
      return scan::F1;
    case 'Q':
      return scan::F2;
    case 'R':
      return scan::F3;
    case 'S':
      return scan::F4;
    default:
      return 0;
  }
}

uint64_t Elapsed(uint64_t from, uint64_t now) { return now >= from ? now - from : 0; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, uint64_t nowMs) {
  Settle(nowMs);
  for (char c : bytes) {
    lastByteMs_ = nowMs;
    Byte(static_cast<uint8_t>(c));
  }
}

void KeyDecoder::Tick(uint64_t nowMs) { Settle(nowMs); }

std::optional<uint64_t> KeyDecoder::Deadline() const {
  if (state_ == State::Esc || state_ == State::Utf8) return lastByteMs_ + kEscTimeoutMs;
  return std::nullopt;
}

bool KeyDecoder::Pop(KeyStroke& out) {
  if (keys_.empty()) return false;
  out = keys_.front();
  keys_.pop_front();
  return true;
}

// After a pause of the timeout whatever is pending is settled: a lone ESC is
// the Esc key, an unfinished UTF-8 character is taken as Latin-1, and an
// unfinished sequence (Alt with '[', 'O', ']'... typed by hand) is dropped.
void KeyDecoder::Settle(uint64_t nowMs) {
  if (state_ == State::Ground || Elapsed(lastByteMs_, nowMs) < kEscTimeoutMs) return;
  if (state_ == State::Esc) keys_.push_back(kEscKey);
  if (state_ == State::Utf8) Utf8Failed();
  state_ = State::Ground;
}

void KeyDecoder::Byte(uint8_t b) {
  switch (state_) {
    case State::Ground:
      GroundByte(b);
      break;
    case State::Esc:
      EscByte(b);
      break;
    case State::Csi:
      CsiByte(b);
      break;
    case State::Ss3:
      Ss3Byte(b);
      break;
    case State::Utf8:
      Utf8Byte(b);
      break;
    case State::LinuxFn:
      if (b < 0x20 || b > 0x7E) {
        Abandon(b);
      } else {
        state_ = State::Ground;
        Extended(b >= 'A' && b <= 'E' ? static_cast<uint8_t>(scan::F1 + (b - 'A')) : scan::Unknown);
      }
      break;
    case State::String:
      if (b == 0x07) state_ = State::Ground;
      if (b == 0x1B) state_ = State::StringEsc;
      break;
    case State::StringEsc:
      // ESC \ ends the string; any other ESC starts a new sequence.
      state_ = State::Esc;
      if (b == '\\') {
        state_ = State::Ground;
      } else {
        EscByte(b);
      }
      break;
  }
}

void KeyDecoder::GroundByte(uint8_t b) {
  if (b == 0x1B) {
    state_ = State::Esc;
  } else if (b < 0x80) {
    Char(b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    utf8_[0] = b;
    utf8Have_ = 1;
    utf8Need_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    state_ = State::Utf8;
  } else {
    Latin1(b);
  }
}

void KeyDecoder::EscByte(uint8_t b) {
  params_.clear();
  oddSequence_ = false;
  markedParams_ = false;
  overlong_ = false;
  switch (b) {
    case '[':
      state_ = State::Csi;
      break;
    case 'O':
      state_ = State::Ss3;
      break;
    case 'P':
    case ']':
    case 'X':
    case '^':
    case '_':
      state_ = State::String;
      break;
    case 0x1B:
      keys_.push_back(kEscKey);
      break;  // the first ESC was the key; the second waits anew
    default:
      // Alt+key: the terminal prefixes the key with ESC; the key alone is delivered.
      state_ = State::Ground;
      GroundByte(b);
      break;
  }
}

void KeyDecoder::CsiByte(uint8_t b) {
  auto allDigits = [this] {
    if (params_.empty()) return false;
    for (char c : params_) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (b >= 0x30 && b <= 0x3F) {
    Param(b);
    if ((b < '0' || b > '9') && b != ';') markedParams_ = true;
  } else if (b >= 0x20 && b <= 0x2F) {
    // rxvt ends its shifted keys with '$', which is otherwise an intermediate byte.
    if (b == '$' && !oddSequence_ && !markedParams_ && allDigits()) {
      CsiDone('$');
    } else {
      oddSequence_ = true;
    }
  } else if (b >= 0x40 && b <= 0x7E) {
    if (b == '[' && params_.empty() && !oddSequence_) {
      state_ = State::LinuxFn;  // Linux console F1-F5: CSI [ A .. CSI [ E
    } else {
      CsiDone(static_cast<char>(b));
    }
  } else {
    Abandon(b);
  }
}

// Parameter bytes past the first 16 are not kept; the sequence is then too
// long for any key the program knows.
void KeyDecoder::Param(uint8_t b) {
  if (params_.size() < 16) {
    params_.push_back(static_cast<char>(b));
  } else {
    overlong_ = true;
  }
}

KeyDecoder::Params KeyDecoder::ParseParams() const {
  Params p;
  p.outOfRange = overlong_;
  bool pastFirst = false;
  uint32_t value = 0;
  for (char c : params_) {
    if (c == ';') {
      pastFirst = true;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      // Saturates: a value past the limit stays just past it, and no count of
      // digits can overflow.
      value = std::min(value * 10 + static_cast<uint32_t>(c - '0'), kParamLimit + 1);
      if (value > kParamLimit) p.outOfRange = true;
      if (!pastFirst) {
        p.first = value;
        p.firstGiven = true;
      }
    }
  }
  return p;
}

// A complete sequence in the form of a key gives one keystroke: the key it
// names, or the unknown key when the program knows no such key (F13, keypad 5)
// or a parameter is out of range. Replies, reports and control functions give none.
void KeyDecoder::CsiDone(char final) {
  state_ = State::Ground;
  if (oddSequence_ || markedParams_) return;  // intermediates, private markers, sub-parameters
  const Params p = ParseParams();
  uint8_t key = 0;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    // Bracketed paste brackets text, it is no key.
    if (final == '~' && !p.outOfRange && (p.first == 200 || p.first == 201)) return;
    key = NumberedKey(static_cast<int>(p.first));
  } else if ((final == 'I' || final == 'O') && params_.empty()) {
    return;  // focus in and out
  } else if (!p.firstGiven || p.first == 1) {
    // Letter keys carry at most "1;modifier".
    key = final == 'Z' ? uint8_t{0x0F} : LetterKey(final);  // CSI Z is Shift-Tab
  } else if (!p.outOfRange) {
    return;  // a cursor position report, say
  }
  Extended(p.outOfRange || key == 0 ? scan::Unknown : key);
}

void KeyDecoder::Ss3Byte(uint8_t b) {
  if (b >= 0x30 && b <= 0x3F) {
    Param(b);
  } else if (b >= 0x20 && b <= 0x7E) {
    Ss3Done(static_cast<char>(b));
  } else {
    Abandon(b);
  }
}

void KeyDecoder::Ss3Done(char final) {
  state_ = State::Ground;
  if (ParseParams().outOfRange) {
    Extended(scan::Unknown);
  } else if (final == 'M') {
    Char('\r');  // keypad Enter in application mode
  } else if (final >= 'j' && final <= 'y') {
    Char(static_cast<uint8_t>("*+,-./0123456789"[final - 'j']));  // application keypad
  } else if (const uint8_t key = LetterKey(final); key != 0) {
    Extended(key);
  } else {
    Extended(scan::Unknown);
  }
}

void KeyDecoder::Utf8Byte(uint8_t b) {
  bool fits = (b & 0xC0) == 0x80;
  if (fits && utf8Have_ == 1) {
    // Second bytes that would make an overlong form, a surrogate or a code above U+10FFFF.
    const uint8_t lead = utf8_[0];
    if ((lead == 0xE0 && b < 0xA0) || (lead == 0xED && b >= 0xA0) || (lead == 0xF0 && b < 0x90) ||
        (lead == 0xF4 && b >= 0x90)) {
      fits = false;
    }
  }
  if (!fits) {
    Utf8Failed();
    Byte(b);
    return;
  }
  utf8_[utf8Have_++] = b;
  if (utf8Have_ < utf8Need_) return;
  state_ = State::Ground;
  char32_t cp = utf8_[0] & (utf8Need_ == 2 ? 0x1F : utf8Need_ == 3 ? 0x0F : 0x07);
  for (int i = 1; i < utf8Need_; ++i) cp = cp << 6 | (utf8_[i] & 0x3F);
  if (const auto code = UnicodeToCp437(cp)) keys_.push_back({*code, 0});
}

// Bytes that are not UTF-8 are taken as Latin-1.
void KeyDecoder::Utf8Failed() {
  state_ = State::Ground;
  for (int i = 0; i < utf8Have_; ++i) Latin1(utf8_[i]);
  utf8Have_ = 0;
}

void KeyDecoder::Latin1(uint8_t b) {
  if (b < 0xA0) return;  // C1 control codes
  if (const auto code = UnicodeToCp437(b)) keys_.push_back({*code, 0});
}

void KeyDecoder::Char(uint8_t ch) {
  if (ch == 0x7F) ch = 0x08;
  keys_.push_back({ch, kAsciiScan[ch & 0x7F]});
}

void KeyDecoder::Extended(uint8_t scanCode) { keys_.push_back({0, scanCode}); }

// A byte that cannot belong to the sequence under way ends it unfinished; the
// sequence is dropped and the byte taken afresh.
void KeyDecoder::Abandon(uint8_t b) {
  state_ = State::Ground;
  Byte(b);
}

}  // namespace qz
