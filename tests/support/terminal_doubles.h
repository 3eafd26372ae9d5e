// SPDX-License-Identifier: GPL-2.0-or-later
// Test doubles of the terminal's services: scripted keys and a recorded
// output stream.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/output_stream.h"
#include "platform/terminal/video.h"

namespace qz::test {

// Thrown when a test script runs out of keys, so that loops that never
// return (the menu bar) end the test.
struct ScriptExhausted {};

// Keys typed by the test; a key may be held back until a virtual time.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(Clock* clock = nullptr) : clock_(clock) {}
  void Push(KeyStroke k, uint64_t atPasses = 0) { keys_.push_back({k, atPasses}); }
  void PushChar(char c, uint64_t atPasses = 0) { Push({static_cast<uint8_t>(c), 0}, atPasses); }
  void PushScan(uint8_t scan, uint64_t atPasses = 0) { Push({0, scan}, atPasses); }
  void PushText(const std::string& text) {
    for (char c : text) PushChar(c);
  }
  // The keystrokes a terminal's bytes decode to, as the terminal keyboard gives them.
  void PushTyped(const std::string& bytes);
  bool KeyAvailable() override;
  KeyStroke WaitKey() override;
  size_t Pending() const { return keys_.size(); }
  int waits = 0;                     // WaitKey calls
  std::function<void()> beforeWait;  // when set, called as each WaitKey begins

 private:
  struct Timed {
    KeyStroke key;
    uint64_t at;
  };
  Clock* clock_;
  std::deque<Timed> keys_;
};

// Standard output or error in memory; `terminal` says whether it counts as one.
class RecordingStream : public OutputStream {
 public:
  std::string text;
  std::vector<std::string> writes;  // each Write's text
  bool terminal = false;
  bool dumb = false;  // a terminal that cannot erase a line (TERM=dumb)
  int columns = 0;    // the terminal's width; 0: unknown
  int failWith = 0;   // an errno: every write fails with it (and is dropped)
  int error = 0;      // the first write's failure
  void Write(std::string_view t) override {
    if (failWith != 0) {
      if (error == 0) error = failWith;
      return;
    }
    text.append(t);
    writes.emplace_back(t);
  }
  bool IsTerminal() const override { return terminal; }
  int WriteError() const override { return error; }
  bool CanEraseLine() const override { return terminal && !dumb; }
  int Columns() const override { return terminal ? columns : 0; }
  // The text split at line ends (a last line without one included).
  std::vector<std::string> Lines() const;
};

// The video memory, the keys (on the test's clock, when given) and the two
// standard streams, for the fixtures of the layers above.
struct TerminalDoubles {
  explicit TerminalDoubles(Clock* clock) : keys(clock) {}
  VideoMemory video;
  ScriptedKeyboard keys;
  RecordingStream out;
  RecordingStream err;
};

}  // namespace qz::test
