// SPDX-License-Identifier: GPL-2.0-or-later
// The host and port doubles with the program's link on the gated port: for
// the tests of the link and of every layer above it.
#pragma once

#include "link/link.h"
#include "tests/support/host_doubles.h"
#include "tests/support/port_doubles.h"

namespace qz::test {

class LinkFixture : public HostDoubles, public PortDoubles {
 public:
  Link link{GatedPort(), clock, speaker, &trace};

  // The link drives `inner` through the port gate from now on.
  void UsePort(PortIo& inner) {
    PortDoubles::UsePort(inner);
    link.UsePort(GatedPort());
  }
};

}  // namespace qz::test
