// SPDX-License-Identifier: GPL-2.0-or-later
// The link and the ui on the platform doubles with the self-test engine on
// the link: for the tests of the self-test.
#pragma once
#include <vector>

#include "selftest/engine.h"
#include "selftest/sequence.h"
#include "tests/support/link_fixture.h"
#include "tests/support/terminal_doubles.h"
#include "ui/ui.h"

namespace qz::test {

class SelfTestFixture : public LinkFixture, public TerminalDoubles {
 public:
  SelfTestFixture() : TerminalDoubles(&clock) {}
  Ui ui{video, keys};
  SelfTestEngine engine{link};
  // The menu's settings of the runs ("/D") and its observers, as a test sets them.
  RunSettings settings;
  std::vector<SelfTestEvents*> observers;
  // The background's pages (the program's own are app's): a line each.
  static constexpr PlacedText kWhileTesting[] = {{1, "while testing"}};
  static constexpr PlacedText kAfterwards[] = {{1, "afterwards"}};
  MenuSelfTest menu{engine, ui, settings, observers, {kWhileTesting, kAfterwards}};
};

}  // namespace qz::test
