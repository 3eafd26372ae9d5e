// SPDX-License-Identifier: GPL-2.0-or-later
// A self-test command at screen level: the main screen open, the simulated
// box on the port, every port access and wait seen by a RunWatch.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/video.h"
#include "tests/frontends/run_watch.h"
#include "tests/selftest/sim_box.h"
#include "tests/support/screen_run_fixture.h"
#include "tests/support/screen_view.h"

namespace qz::test {

class SelfTestScreen {
 public:
  explicit SelfTestScreen(const std::string& options = "");

  ScreenRunFixture fx;
  RunWatch watch{fx.trace, fx.video};
  std::optional<SimBox> box;
  VideoMemory before;  // the screen when the command starts

  // Interior text of a window: `width` characters from (col, row).
  static std::string Text(const VideoMemory& v, int col, int row, int width) {
    return TextAt(v, row, col, col + width - 1);
  }
  static uint8_t Attr(const VideoMemory& v, int col, int row) { return AttrAt(v, col, row); }
  // SelfTestWindow's interior row r (0..8) and VoltageWindow's.
  static std::string TestRow(const VideoMemory& v, int r) { return Text(v, 1, 2 + r, 35); }
  static std::string VoltageRow(const VideoMemory& v, int r) { return Text(v, 40, 2 + r, 39); }
  // The interior row r (0..8) of the window at column 39 that is 40 columns
  // wide: the OK box, or what a failing step read.
  static std::string BoxRow(const VideoMemory& v, int r) { return Text(v, 40, 2 + r, 38); }
  // Resets run: the reset is the only reader of register 0x00.
  int Resets() const;
  int Count(const std::string& line) const { return watch.Count(line); }
  // Divisors of the tones that sounded.
  const std::vector<uint16_t>& Tones() const { return fx.speaker.tones; }
  static uint16_t Divisor(int n) { return static_cast<uint16_t>(11932801 / n); }
  bool ScreenIsAsBefore() const { return fx.video.cells == before.cells; }

 private:
  std::optional<PortGate> traced_;
};

}  // namespace qz::test
