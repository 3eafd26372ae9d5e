// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes sent to the terminal for typical menu actions: the renderer gets the
// screen every time the program waits for a key, as the real terminal does,
// and only what changed since the last wait is sent.
#include <cstdio>
#include <deque>
#include <vector>

#include "app/help.h"
#include "app/main_screen.h"
#include "app/menu_items.h"
#include "platform/terminal/ansi_renderer.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/video.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

using qz::KeyStroke;

struct OutOfKeys {};

// Hands out scripted keys; before each one it renders the screen and notes
// the bytes that the change since the previous wait costs.
class MeasuringKeyboard : public qz::Keyboard {
 public:
  MeasuringKeyboard(qz::VideoMemory& video, qz::TerminalCaps caps) : video_(video), caps_(caps) {}

  void Push(KeyStroke k) { keys_.push_back(k); }
  bool KeyAvailable() override { return !keys_.empty(); }
  KeyStroke WaitKey() override {
    qz::Frame frame;
    frame.cells = video_.cells;
    frame.cursorCol = video_.cursorCol;
    frame.cursorRow = video_.cursorRow;
    bytes.push_back(qz::RenderFrame(frames_.empty() ? nullptr : &frames_.back(), frame, caps_).size());
    frames_.push_back(frame);
    if (keys_.empty()) throw OutOfKeys{};
    const KeyStroke k = keys_.front();
    keys_.pop_front();
    return k;
  }

  // bytes[i]: what was sent before the program waited for key i.
  std::vector<size_t> bytes;

 private:
  qz::VideoMemory& video_;
  qz::TerminalCaps caps_;
  std::deque<KeyStroke> keys_;
  std::vector<qz::Frame> frames_;
};

// The program's menus with their help pages; the Function items do nothing.
qz::MenuTable BenchTable(qz::Ui& ui) {
  const qz::Command nothing = [] { return qz::kStayOnBar; };
  return qz::ProgramMenus(ui, qz::FunctionCommands{nothing, nothing, nothing, nothing, nothing});
}

constexpr KeyStroke kEnter{13, 0x1C};
constexpr KeyStroke kDown{0, 0x50};
constexpr KeyStroke kUp{0, 0x48};
constexpr KeyStroke kRight{0, 0x4D};
constexpr KeyStroke kLetterR{'r', 0x13};
constexpr KeyStroke kLetterG{'g', 0x22};
constexpr KeyStroke kSpace{' ', 0x39};

// Runs the menu bar from the title screen through the keys and gives the
// bytes sent before each wait (the first one is the full start-up paint).
std::vector<size_t> Measure(const std::vector<KeyStroke>& keys, qz::TerminalCaps caps) {
  qz::VideoMemory video;
  // A terminal without colour is run as a monochrome adapter.
  if (caps.colour == qz::TerminalCaps::Colour::Mono) video.mode = 7;
  MeasuringKeyboard keyboard(video, caps);
  for (const KeyStroke& k : keys) keyboard.Push(k);
  // Each run has a Ui of its own, which closes its windows at the end.
  qz::Ui ui(video, keyboard);
  qz::OpenMainScreen(ui);
  try {
    qz::RunMenuBar(ui, qz::kMenuBarTitle, BenchTable(ui));
  } catch (const OutOfKeys&) {
  }
  return keyboard.bytes;
}

struct Action {
  const char* name;
  std::vector<KeyStroke> keys;  // the last key is the one measured
  bool withinTarget;            // held to the 200-byte target of a move in a list
};

}  // namespace

int main() {
  const Action actions[] = {
      {"down arrow in the Function drop-down", {kEnter, kDown}, true},
      {"up arrow wrapping to the last Function item", {kEnter, kUp}, true},
      {"down arrow in the Help drop-down", {kLetterR, kDown}, true},
      {"right arrow from Function to Help drop-down", {kEnter, kRight}, false},
      {"open the Function drop-down from the bar", {kEnter}, false},
      {"show the Getting Started help page", {kLetterR, kLetterG}, false},
      {"close the Getting Started help page", {kLetterR, kLetterG, kSpace}, false},
      {"show the I/O port configuration help page", {kLetterR, kDown, kDown, kDown, kEnter}, false},
      {"close the I/O port configuration help page", {kLetterR, kDown, kDown, kDown, kEnter, kSpace}, false},
  };
  struct Caps {
    const char* name;
    qz::TerminalCaps caps;
  };
  const Caps kinds[] = {{"16 colours", {qz::TerminalCaps::Colour::Sixteen}},
                        {"8 colours", {qz::TerminalCaps::Colour::Eight}},
                        {"monochrome", {qz::TerminalCaps::Colour::Mono}},
                        {"16, no UTF-8", {qz::TerminalCaps::Colour::Sixteen, false}}};

  std::printf("Bytes sent to the terminal per action (the change from one key wait to the next)\n\n");
  std::printf("%-46s", "action");
  for (const Caps& k : kinds) std::printf(" %12s", k.name);
  std::printf("\n");
  bool arrowOk = true;
  for (const Action& a : actions) {
    std::printf("%-46s", a.name);
    for (const Caps& k : kinds) {
      const std::vector<size_t> bytes = Measure(a.keys, k.caps);
      // bytes[0] is the start-up paint; bytes[n] follows the n-th key.
      const size_t sent = bytes.size() > a.keys.size() ? bytes[a.keys.size()] : 0;
      std::printf(" %12zu", sent);
      if (a.withinTarget && sent > 200) arrowOk = false;
    }
    std::printf("\n");
  }
  const std::vector<size_t> start = Measure({}, {qz::TerminalCaps::Colour::Sixteen});
  std::printf("\nfull paint of the title screen and bar (16 colours): %zu bytes\n", start.empty() ? 0 : start[0]);
  const std::vector<size_t> ascii = Measure({}, {qz::TerminalCaps::Colour::Sixteen, false});
  std::printf("the same without UTF-8 (7-bit, DEC line drawing): %zu bytes\n", ascii.empty() ? 0 : ascii[0]);
  std::printf("up and down arrows in a drop-down within 200 bytes: %s\n", arrowOk ? "yes" : "NO");
  return 0;
}
