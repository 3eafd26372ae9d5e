// SPDX-License-Identifier: GPL-2.0-or-later
// The platform doubles with the program's ui on their video memory and
// keyboard: for the tests of the ui layer.
#pragma once

#include "tests/support/fakes.h"
#include "ui/ui.h"

namespace qz::test {

class UiFixture : public PlatformFixture {
 public:
  Ui ui{video, keys};
};

}  // namespace qz::test
