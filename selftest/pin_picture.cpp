#include "selftest/pin_picture.h"

#include <algorithm>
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

std::vector<std::string> PinCountPicture(const std::array<uint32_t, 41>& counts) {
  uint32_t most = 0;
  for (int pin = 1; pin <= kPins; ++pin) most = std::max(most, counts[pin]);
  const int width = static_cast<int>(std::to_string(most).size());
  auto mark = [&](int pin) { return counts[pin] == 0 ? std::string("o") : std::to_string(counts[pin]); };
  auto arrowed = [&](int pin) { return most > 0 && counts[pin] == most; };
  auto label = [&](int pin) { return "pin " + std::to_string(pin) + ": " + std::to_string(counts[pin]); };
  size_t margin = kMargin;
  for (int pin = 1; pin <= kRows; ++pin) {
    if (arrowed(pin)) margin = std::max(margin, label(pin).size() + 4);
  }
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) {
    const int left = row + 1;
    const int right = kPins - row;
    char body[64];
    std::snprintf(body, sizeof body, "| %2d %-*s     %*s %2d |", left, width, mark(left).c_str(), width,
                  mark(right).c_str(), right);
    const std::string arrow = arrowed(left) ? label(left) + " -> " : "";
    std::string line = std::string(margin - arrow.size(), ' ') + arrow + body;
    if (arrowed(right)) line += " <- " + label(right);
    rows.push_back(line);
  }
  const auto inside = static_cast<size_t>(13 + 2 * width);  // between the frame's corners
  const std::string frame = std::string(margin, ' ') + "+" + std::string(inside, '-') + "+";
  std::vector<std::string> lines = {"Failures at each pin; the ZIF socket seen from above:", frame};
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.push_back(frame);
  lines.push_back("(a failure counts at the suspect pins its record names, else at the pin it charges)");
  return lines;
}

}  // namespace qz
