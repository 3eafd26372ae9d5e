// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/pin_picture.h"

#include <algorithm>
#include <cstdio>

#include "selftest/evidence.h"

namespace qz {

namespace {

// The room to the left of the socket, where a left-side pin's arrow goes.
constexpr int kMargin = 10;

}  // namespace

// The margin is settled before any row is drawn, since the rows and both frame lines share it.
std::vector<std::string> PinPicture(int pin, const std::vector<int>& suspects) {
  if (pin < 1 || pin > kSocketPins) return {};
  auto suspect = [&](int p) { return std::find(suspects.begin(), suspects.end(), p) != suspects.end(); };
  auto mark = [&](int p) {
    if (p == pin) return suspect(p) ? '*' : 'X';
    return suspect(p) ? '!' : 'o';
  };
  auto label = [&](int p) {
    if (p == pin) return "pin " + std::to_string(p);
    return suspect(p) ? "suspect " + std::to_string(p) : std::string();
  };
  // A left label needs four more columns for " -> ": "pin 20" takes 6 + 4 = 10 and fits kMargin,
  // "suspect 20" takes 14 and widens it. Otherwise the unsigned margin - arrow.size() below would
  // wrap.
  size_t margin = kMargin;
  for (int p = 1; p <= kSocketSide; ++p) {
    if (!label(p).empty()) margin = std::max(margin, label(p).size() + 4);
  }
  const std::string frame = std::string(margin, ' ') + "+---------------+";
  // Walking the socket instead of copying `suspects` sorts the pins, drops repeats and leaves out
  // numbers outside the socket: {21, 20, 20} becomes 20, 21.
  std::vector<int> named;
  for (int p = 1; p <= kSocketPins; ++p) {
    if (suspect(p)) named.push_back(p);
  }
  std::string heading = "Pin " + std::to_string(pin) + " failed; ";
  if (!named.empty()) heading += (named.size() == 1 ? "suspect pin " : "suspect pins ") + PinListWords(named) + "; ";
  std::vector<std::string> lines = {heading + "the ZIF socket seen from above:", frame};
  for (int row = 0; row < kSocketSide; ++row) {
    // Row 0 pairs pins 1 and 40, row 19 pins 20 and 21.
    const int left = row + 1;
    const int right = kSocketPins - row;
    char body[32];
    std::snprintf(body, sizeof body, "| %2d %c     %c %2d |", left, mark(left), mark(right), right);
    // The left arrow stands right against the socket.
    const std::string arrow = label(left).empty() ? "" : label(left) + " -> ";
    std::string line = std::string(margin - arrow.size(), ' ') + arrow + body;
    if (!label(right).empty()) line += " <- " + label(right);
    lines.push_back(line);
  }
  lines.push_back(frame);
  if (named.empty()) return lines;
  const std::string indent(margin, ' ');
  if (!suspect(pin)) lines.push_back(indent + "X  the pin the step charges: the pin under test");
  // A failing pin that is itself a suspect is drawn as *, so ! needs another one: pin 20 with {20}
  // gives 1 > 1 and no line, with {20, 21} 2 > 1 and the line.
  if (named.size() > (suspect(pin) ? 1u : 0u)) lines.push_back(indent + "!  a suspect: a pin whose level read wrong");
  if (suspect(pin)) lines.push_back(indent + "*  the pin the step charges, whose own level read wrong");
  return lines;
}

std::vector<std::string> PinCountPicture(const ByPin<uint32_t>& counts) {
  uint32_t most = 0;
  for (int pin = 1; pin <= kSocketPins; ++pin) most = std::max(most, counts[pin]);
  // One width for all counts keeps the columns straight: a highest count of 12 gives 2, and "o" is
  // padded to it too.
  const int width = static_cast<int>(std::to_string(most).size());
  auto mark = [&](int pin) { return counts[pin] == 0 ? std::string("o") : std::to_string(counts[pin]); };
  // Pins that tie for the highest count all get an arrow; the test against 0 keeps an all-zero
  // table from getting one at every pin.
  auto arrowed = [&](int pin) { return most > 0 && counts[pin] == most; };
  auto label = [&](int pin) { return "pin " + std::to_string(pin) + ": " + std::to_string(counts[pin]); };
  size_t margin = kMargin;
  for (int pin = 1; pin <= kSocketSide; ++pin) {
    if (arrowed(pin)) margin = std::max(margin, label(pin).size() + 4);
  }
  std::vector<std::string> rows;
  for (int row = 0; row < kSocketSide; ++row) {
    const int left = row + 1;
    const int right = kSocketPins - row;
    char body[64];
    // The left count is padded on its right and the right count on its left, so each stays beside
    // its pin number.
    std::snprintf(body, sizeof body, "| %2d %-*s     %*s %2d |", left, width, mark(left).c_str(), width,
                  mark(right).c_str(), right);
    const std::string arrow = arrowed(left) ? label(left) + " -> " : "";
    std::string line = std::string(margin - arrow.size(), ' ') + arrow + body;
    if (arrowed(right)) line += " <- " + label(right);
    rows.push_back(line);
  }
  // The pin numbers with their spaces take 4 + 4 columns and the gap 5, hence 13; a width of 2
  // gives 13 + 4 = 17 dashes.
  const auto inside = static_cast<size_t>(13 + 2 * width);  // between the frame's corners
  const std::string frame = std::string(margin, ' ') + "+" + std::string(inside, '-') + "+";
  std::vector<std::string> lines = {"Failures at each pin; the ZIF socket seen from above:", frame};
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.push_back(frame);
  lines.push_back("(a failure counts at the suspect pins its record names, else at the pin it charges)");
  return lines;
}

}  // namespace qz
