// SPDX-License-Identifier: GPL-2.0-or-later
// The test doubles of the whole platform (host, terminal and ports) and a
// fixture that holds them all.
#pragma once

#include "tests/support/host_doubles.h"
#include "tests/support/port_doubles.h"
#include "tests/support/terminal_doubles.h"

namespace qz::test {

// Every platform double; the fixtures of the layers above take the rooms
// they need (link_fixture.h the host and the ports, ui_fixture.h the host
// and the terminal).
class PlatformFixture : public HostDoubles, public PortDoubles, public TerminalDoubles {
 public:
  PlatformFixture() : TerminalDoubles(&clock) {}
};

}  // namespace qz::test
