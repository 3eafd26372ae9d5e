#include "selftest/pin_picture.h"

#include <cstdio>

namespace qz {

namespace {

constexpr int kPins = 40;
constexpr int kRows = kPins / 2;
// The room to the left of the socket, where a left-side pin's arrow goes.
constexpr int kMargin = 10;

}  // namespace

std::vector<std::string> PinPicture(int pin) {
  if (pin < 1 || pin > kPins) return {};
  const std::string margin(kMargin, ' ');
  std::vector<std::string> lines;
  lines.push_back("Pin " + std::to_string(pin) + " failed; the ZIF socket seen from above:");
  lines.push_back(margin + "+---------------+");
  for (int row = 0; row < kRows; ++row) {
    const int left = row + 1;
    const int right = kPins - row;
    char body[32];
    std::snprintf(body, sizeof body, "| %2d %c     %c %2d |", left, left == pin ? 'X' : 'o', right == pin ? 'X' : 'o',
                  right);
    // The left arrow stands right against the socket.
    const std::string arrow = left == pin ? "pin " + std::to_string(pin) + " -> " : "";
    std::string line = std::string(kMargin - arrow.size(), ' ') + arrow + body;
    if (right == pin) line += " <- pin " + std::to_string(pin);
    lines.push_back(line);
  }
  lines.push_back(margin + "+---------------+");
  return lines;
}

}  // namespace qz
