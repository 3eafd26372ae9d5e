// SPDX-License-Identifier: GPL-2.0-or-later
// The host and terminal doubles with the program's ui on their video memory
// and keyboard: for the tests of the ui layer.
#pragma once

#include "tests/support/host_doubles.h"
#include "tests/support/terminal_doubles.h"
#include "ui/ui.h"

namespace qz::test {

class UiFixture : public HostDoubles, public TerminalDoubles {
 public:
  UiFixture() : TerminalDoubles(&clock) {}
  Ui ui{video, keys};
};

}  // namespace qz::test
