// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/frontends/screen_fixture.h"

#include <algorithm>

#include "link/port_link.h"
#include "platform/ports/trace_format.h"
#include "tests/support/register_ops.h"
#include "ui/main_window.h"

namespace qz::test {

SelfTestScreen::SelfTestScreen(const std::string& options) {
  box.emplace(fx, options);
  OpenMainWindow(fx.ui, fx.menu.pages.afterwards);
  traced_.emplace(box->Port(), &watch);
  fx.link.UsePort(*traced_);
  fx.link.UseTrace(&watch);
  fx.trace.lines.clear();
  before = fx.video;
  // A loop that runs away is stopped after a few passes: a fault then fails
  // the test's checks instead of hanging it.
  const std::string passTone = TraceToneLine(Divisor(1000));
  watch.When([this, passTone] { return watch.Count(passTone) >= 5; }, [this] { fx.keys.PushChar(27); });
}

int SelfTestScreen::Resets() const {
  const std::vector<std::string> ops = RegisterAccesses(fx.trace.lines, fx.link.PortBase);
  return static_cast<int>(
      std::count_if(ops.begin(), ops.end(), [](const std::string& s) { return s.rfind("R 00 ", 0) == 0; }));
}

}  // namespace qz::test
