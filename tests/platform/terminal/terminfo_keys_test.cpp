// SPDX-License-Identifier: GPL-2.0-or-later
// The arrow, Home, End and function keys of common terminal types, as the
// terminfo database (ncurses-term) records them, through the key decoder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace qz {
namespace {

const char* const kTerminals[] = {
    "xterm",        "xterm-256color",
    "screen",       "screen-256color",
    "tmux",         "tmux-256color",
    "linux",        "rxvt",
    "rxvt-unicode", "rxvt-unicode-256color",
    "vt100",        "vt220",
    "putty",        "putty-256color",
    "konsole",      "konsole-256color",
    "gnome",        "gnome-256color",
    "vte-256color", "st",
    "st-256color",  "alacritty",
    "kitty",        "mintty",
    "iterm2",       "Eterm",
};

// The string capabilities of a terminal type, raw as infocmp prints them; nothing when
// infocmp or the entry is missing.
std::optional<std::map<std::string, std::string>> Capabilities(const std::string& term) {
  const std::string command = "infocmp -1 -x '" + term + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::map<std::string, std::string> caps;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    at = end + 1;
    // "\tname=value," with commas inside the value escaped.
    if (line.empty() || line[0] != '\t') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.back() != ',') continue;
    caps[line.substr(1, eq - 1)] = line.substr(eq + 1, line.size() - eq - 2);
  }
  return caps;
}

// The bytes of a terminfo string value.
std::string Unescape(const std::string& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '^' && i + 1 < v.size()) {
      const char n = v[++i];
      s += n == '?' ? '\x7f' : static_cast<char>(n & 0x1F);
    } else if (c == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      switch (n) {
        case 'E':
        case 'e':
          s += '\x1b';
          break;
        case 'n':
        case 'l':
          s += '\n';
          break;
        case 'r':
          s += '\r';
          break;
        case 't':
          s += '\t';
          break;
        case 'b':
          s += '\b';
          break;
        case 'f':
          s += '\f';
          break;
        case 's':
          s += ' ';
          break;
        default:
          if (n >= '0' && n <= '7') {
            int value = n - '0';
            for (int k = 0; k < 2 && i + 1 < v.size() && v[i + 1] >= '0' && v[i + 1] <= '7'; ++k) {
              value = value * 8 + (v[++i] - '0');
            }
            s += static_cast<char>(value == 0 ? 0x80 : value);
          } else {
            s += n;  // \\ \^ \, \:
          }
      }
    } else {
      s += c;
    }
  }
  return s;
}

// A key's sequence without its modifier, so that Shift-F1 and F1 compare equal:
// CSI n;m ~ and rxvt's CSI n $, n ^, n @ stand for CSI n ~; CSI 1;m X, SS3 m X and
// SS3 X for the letter X. Empty for other forms.
std::string Unmodified(const std::string& seq) {
  if (seq.size() < 3 || seq[0] != '\x1b' || (seq[1] != '[' && seq[1] != 'O')) return "";
  const char final = seq.back();
  const std::string params = seq.substr(2, seq.size() - 3);
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    std::string key(1, '~');  // appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "~" + std::string
    key += params.substr(0, params.find(';'));
    return key;
  }
  std::string marks;
  for (char c : params) {
    if ((c < '0' || c > '9') && c != ';') marks += c;
  }
  return "L" + marks + final;
}

std::string Show(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c >= 0x21 && c < 0x7F ? "%c" : "<%02X>", c);
    s += buf;
  }
  return s;
}

class TerminfoKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminfoKeys, ArrowsHomeEndAndFunctionKeysDecodeToTheirKeys) {
  const std::string term = GetParam();
  const auto caps = Capabilities(term);
  if (!caps)
    GTEST_SKIP() << "no terminfo entry for " << term << " (infocmp from ncurses-bin, entries from ncurses-term)";

  struct Want {
    std::string cap;
    uint8_t scan;
  };
  std::vector<Want> wants = {{"kcuu1", scan::Up},    {"kcud1", scan::Down}, {"kcub1", scan::Left},
                             {"kcuf1", scan::Right}, {"khome", scan::Home}, {"kend", scan::End}};
  const uint8_t fkeys[12] = {scan::F1, scan::F2, scan::F3, scan::F4,  scan::F5,  scan::F6,
                             scan::F7, scan::F8, scan::F9, scan::F10, scan::F11, scan::F12};
  for (int n = 1; n <= 12; ++n) wants.push_back({"kf" + std::to_string(n), fkeys[n - 1]});
  // F13 and up are Shift, Ctrl or Alt with F1 to F12 where the terminal sends a modified
  // F-key, which counts as the F-key; keys the PC lacks are the unknown key.
  for (int n = 13; n <= 63; ++n) {
    const auto it = caps->find("kf" + std::to_string(n));
    if (it == caps->end()) continue;
    uint8_t want = scan::Unknown;
    const std::string base = Unmodified(Unescape(it->second));
    for (int m = 1; m <= 12 && !base.empty(); ++m) {
      const auto f = caps->find("kf" + std::to_string(m));
      if (f != caps->end() && Unmodified(Unescape(f->second)) == base) want = fkeys[m - 1];
    }
    wants.push_back({it->first, want});
  }

  int tested = 0;
  for (const Want& w : wants) {
    const auto it = caps->find(w.cap);
    if (it == caps->end()) continue;
    const std::string bytes = Unescape(it->second);
    // The vt100 entry names keys of the application keypad as F5 to F10 (and PuTTY's
    // as F0): they stay the keypad's characters.
    if (bytes.size() == 3 && bytes[0] == '\x1b' && bytes[1] == 'O' && bytes[2] >= 'j' && bytes[2] <= 'y') continue;
    KeyDecoder d;
    d.Feed(bytes, 0);
    d.Tick(1000);
    std::vector<KeyStroke> keys;
    for (KeyStroke k; d.Pop(k);) keys.push_back(k);
    ASSERT_EQ(keys.size(), 1u) << term << " " << w.cap << "=" << Show(bytes);
    EXPECT_EQ(keys[0], (KeyStroke{0, w.scan})) << term << " " << w.cap << "=" << Show(bytes) << " gave scan 0x"
                                               << std::hex << int{keys[0].scan} << ", want 0x" << int{w.scan};
    ++tested;
  }
  EXPECT_GE(tested, 6) << term << ": the entry has hardly any keys";
}

std::string TermName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminfoKeys, ::testing::ValuesIn(kTerminals), TermName);

}  // namespace
}  // namespace qz
