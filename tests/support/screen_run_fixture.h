// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's fixture with the ui on the terminal doubles and the menu's
// self-test on both: for the tests of the front ends.
#pragma once
#include <vector>

#include "frontends/screen_runs.h"
#include "tests/support/selftest_fixture.h"
#include "tests/support/terminal_doubles.h"
#include "ui/ui.h"

namespace qz::test {

class ScreenRunFixture : public SelfTestFixture, public TerminalDoubles {
 public:
  ScreenRunFixture() : TerminalDoubles(&clock) {}
  Ui ui{video, keys};
  // The menu's settings of the runs ("/D") and its observers, as a test sets them.
  RunSettings settings;
  std::vector<SelfTestEvents*> observers;
  // The background's pages (the program's own are app's): a line each.
  static constexpr PlacedText kWhileTesting[] = {{1, "while testing"}};
  static constexpr PlacedText kAfterwards[] = {{1, "afterwards"}};
  MenuSelfTest menu{engine, ui, settings, observers, {kWhileTesting, kAfterwards}, true};
};

}  // namespace qz::test
