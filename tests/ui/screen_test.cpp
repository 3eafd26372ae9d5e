// SPDX-License-Identifier: GPL-2.0-or-later
// Screen and keyboard access: key codes, the whole-screen clear and the DOS
// console's two-code extended keys.
#include <gtest/gtest.h>

#include "platform/terminal/keyboard.h"
#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

// Tests the ui's key reading, screen clearing and cursor setting on doubles. Each test has a
// fixture of its own: it queues keys or fills cells, calls the ui, then compares the returned
// codes or the video memory.
class ScreenTest : public ::testing::Test {
 protected:
  test::UiFixture fx;
};

struct KeyCase {
  KeyStroke stroke;
  int code;
};

TEST_F(ScreenTest, ReadKeyGivesTheCharacterOr128PlusTheScanCode) {
  // A character other than 0 is returned whatever its scan code, so 0xE0 with the scan code of Up
  // stays 0xE0. With character 0 the result is 128 plus the scan code: F1 gives 128 + 59 = 187.
  const KeyCase cases[] = {
      {{0, scan::Up}, KeyUp},
      {{0, scan::Down}, KeyDown},
      {{0, scan::Left}, KeyLeft},
      {{0, scan::Right}, KeyRight},
      {{0, scan::Home}, KeyHome},
      {{0, scan::End}, KeyEnd},
      {{13, 0x1C}, KeyEnter},
      {{27, 0x01}, KeyEsc},
      {{'a', 0x1E}, 'a'},
      {{'A', 0x1E}, 'A'},
      {{0, 0}, 128},
      {{0, scan::F1}, 128 + 0x3B},
      {{0xE0, scan::Up}, 0xE0},
  };
  for (const KeyCase& kc : cases) fx.keys.Push(kc.stroke);
  for (const KeyCase& kc : cases) {
    EXPECT_EQ(fx.ui.ReadKey(), kc.code) << "ch " << int{kc.stroke.ch} << " scan " << int{kc.stroke.scan};
  }
}

TEST_F(ScreenTest, ClearScreenBlanksEveryCellInGreyOnBlackAndHomesTheCursor) {
  // Differs from the expected 0x0720 in both bytes, so a cell left alone fails.
  for (auto& cell : fx.video.cells) cell = 0x4E41;
  fx.video.cursorCol = 40;
  fx.video.cursorRow = 12;
  fx.ui.ClearScreen();
  for (uint16_t cell : fx.video.cells) ASSERT_EQ(cell, 0x0720);
  EXPECT_EQ(fx.video.cursorCol, 0);
  EXPECT_EQ(fx.video.cursorRow, 0);
}

TEST_F(ScreenTest, ConsoleInputGivesZeroThenTheScanCodeOfAnExtendedKey) {
  fx.keys.PushScan(scan::F1);
  fx.keys.PushChar('x');
  EXPECT_TRUE(fx.ui.KeyWaiting());
  EXPECT_EQ(fx.ui.GetConsoleKey(), 0);
  EXPECT_TRUE(fx.ui.KeyWaiting());  // the second code is still to come
  EXPECT_EQ(fx.ui.GetConsoleKey(), 0x3B);
  EXPECT_EQ(fx.ui.GetConsoleKey(), 'x');
  EXPECT_FALSE(fx.ui.KeyWaiting());
}

TEST_F(ScreenTest, SetCursorTakesColumnFirst) {
  // Two different numbers, so swapped arguments show.
  fx.ui.SetCursor(7, 3);
  EXPECT_EQ(fx.video.cursorCol, 7);
  EXPECT_EQ(fx.video.cursorRow, 3);
}

}  // namespace
}  // namespace qz
