// SPDX-License-Identifier: GPL-2.0-or-later
// The platform doubles with the program's link on the gated port: for the
// tests of the link and of every layer above it.
#pragma once

#include "link/link.h"
#include "tests/support/fakes.h"

namespace qz::test {

class LinkFixture : public PlatformFixture {
 public:
  Link link{GatedPort(), clock, speaker, &trace};

  // The link drives `inner` through the port gate from now on.
  void UsePort(PortIo& inner) {
    PlatformFixture::UsePort(inner);
    link.UsePort(GatedPort());
  }
};

}  // namespace qz::test
