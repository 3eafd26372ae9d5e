// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program on the platform doubles: the link on the gated port, the
// ui on the video memory and keyboard, and the program with the host doubles.
// For the tests of the self-test and of the application.
#pragma once

#include "app/program.h"
#include "tests/support/link_fixture.h"
#include "tests/support/terminal_doubles.h"
#include "ui/ui.h"

namespace qz::test {

class ProgramFixture : public LinkFixture, public TerminalDoubles {
 public:
  ProgramFixture() : TerminalDoubles(&clock) { program.ui = &ui; }

  Ui ui{video, keys};
  Program program{link, HostServices{env, files, process, &launcher}};
};

}  // namespace qz::test
