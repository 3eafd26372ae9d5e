// SPDX-License-Identifier: GPL-2.0-or-later
// The link on the host and port doubles with the self-test engine on it: for
// the tests of the engine and its steps.
#pragma once

#include "selftest/engine.h"
#include "selftest/sequence.h"
#include "tests/support/link_fixture.h"

namespace qz::test {

class SelfTestFixture : public LinkFixture {
 public:
  SelfTestEngine engine{link};
};

}  // namespace qz::test
