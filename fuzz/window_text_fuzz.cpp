// SPDX-License-Identifier: GPL-2.0-or-later
// Window text output with any text into windows of any geometry over a
// filled screen. Checked: printing changes no cell outside the interior of
// the window printed into (nothing at all when it is hidden), the text
// cursor stays within the interior (one column past it at most), and
// closing the windows, newest first, gives the screen back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/video.h"
#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Reads the fuzz input front to back; zeros once it is used up.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int Signed() { return static_cast<int8_t>(Byte()); }
  bool Done() const { return at >= size; }
  std::string Text() {
    const size_t len = Byte();
    std::string s;
    while (s.size() < len && !Done()) {
      const char c = static_cast<char>(Byte());
      if (c != '\0') s += c;
    }
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qz::test::UiFixture fx;
  qz::VideoMemory& v = fx.video;
  for (int r = 0; r < qz::kScreenRows; ++r) {
    for (int c = 0; c < qz::kScreenCols; ++c) v.At(c, r) = static_cast<uint16_t>(0x1700 | (33 + (r * 80 + c) % 90));
  }
  const auto background = v.cells;

  Input in{data, size};
  std::vector<qz::Window> windows;
  const int count = 1 + in.Byte() % 3;
  for (int i = 0; i < count; ++i) {
    // Positions and sizes well past the screen on either side.
    const int col = in.Signed();
    const int row = in.Signed();
    const int height = in.Signed();
    const int width = in.Signed() * 2;
    qz::Window w = fx.ui.OpenWindow(col, row, height, width);
    if (w == nullptr) continue;
    fx.ui.SetWindowBorder(w, in.Byte() % 4);
    if (in.Byte() % 4 != 0) fx.ui.ShowWindow(w);
    windows.push_back(w);
  }
  if (windows.empty()) return 0;

  while (!in.Done()) {
    qz::Window w = windows[in.Byte() % windows.size()];
    const auto before = v.cells;
    const std::string text = in.Text();
    switch (in.Byte() % 8) {
      case 0:
        fx.ui.WindowPuts(w, text.c_str());
        break;
      case 1:
        fx.ui.WindowPrintf(w, "%s", text.c_str());
        break;
      case 2:
        fx.ui.WindowPrintf(w, " %-10.10s ", text.c_str());
        break;
      case 3: {
        uint32_t n = 0;
        for (int k = 0; k < 4; ++k) n = n << 8 | in.Byte();
        fx.ui.WindowPrintf(w, "%d%%", static_cast<int>(n));
        break;
      }
      case 4: {
        const unsigned high = in.Byte();
        fx.ui.WindowPrintf(w, "%hX", static_cast<unsigned short>(high << 8 | in.Byte()));
        break;
      }
      case 5: {
        const int x = in.Signed();
        fx.ui.WindowGoto(w, x, in.Signed());
        break;
      }
      case 6:
        fx.ui.WindowPutChar(w, in.Byte());
        break;
      case 7:
        fx.ui.PaintSelectionRow(w, in.Byte());
        break;
    }
    for (int r = 0; r < qz::kScreenRows; ++r) {
      for (int c = 0; c < qz::kScreenCols; ++c) {
        const bool inside =
            w->visible && c > w->col && c < w->col + w->width - 1 && r > w->row && r < w->row + w->height - 1;
        if (!inside) Check(v.At(c, r) == before[static_cast<size_t>(r * qz::kScreenCols + c)]);
      }
    }
    Check(w->cursorCol >= 0 && w->cursorCol <= w->width - 2);
    Check(w->cursorRow >= 0 && w->cursorRow <= w->height - 3);
  }
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) fx.ui.CloseWindow(*it);
  Check(v.cells == background);
  return 0;
}
