// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/evidence_window.h"

#include <algorithm>

#include "selftest/evidence.h"
#include "ui/ui.h"

namespace qz {

namespace {

constexpr size_t kWidth = 38;  // the interior of a window 40 columns wide

// "Suspect pin 20", "Suspect pins 3 and 12"; a list too long for the line
// gives the numbers alone.
std::string SuspectLine(const std::vector<int>& suspects) {
  if (suspects.empty()) return " No pin read wrong";
  std::string line = (suspects.size() == 1 ? " Suspect pin " : " Suspect pins ") + PinListWords(suspects);
  if (line.size() <= kWidth) return line;
  line = " Suspects:";
  for (const int pin : suspects) line += " " + std::to_string(pin);
  return line;
}

}  // namespace

std::vector<std::string> EvidenceWindowLines(const StepEnd& failed) {
  const StepEvidence& e = failed.evidence;
  const int pin = failed.pin;
  const std::vector<int> suspects = SuspectPins(e);
  auto suspect = [&](int p) { return std::find(suspects.begin(), suspects.end(), p) != suspects.end(); };
  auto mark = [&](int p) {
    if (p == pin) return suspect(p) ? '*' : 'X';
    return suspect(p) ? '!' : '.';
  };
  std::vector<std::string> lines;
  if (e.Known()) {
    lines.push_back(" Register " + HexByte(e.reg));
    lines.push_back(" Expected " + HexByte(e.expected) + ", read " + HexByte(e.read));
    lines.push_back(SuspectLine(suspects));
  } else {
    lines.push_back(" Pin " + std::to_string(pin) + " failed its check");
    lines.push_back(" (no register recorded)");
    lines.push_back("");
  }
  if (pin < 1 || pin > kSocketPins) return lines;
  // The socket as a DIP part is drawn: pin 1 at the bottom left, 21 to 40
  // back along the top.
  lines.push_back(" Socket, pin 1 at the bottom left:");
  std::string top = "  40 ";
  std::string bottom = "   1 ";
  for (int i = 0; i < kSocketSide; ++i) {
    top += mark(kSocketPins - i);
    bottom += mark(i + 1);
  }
  lines.push_back(top + " 21");
  lines.push_back(bottom + " 20");
  lines.push_back(suspect(pin) ? " * pin " + std::to_string(pin) + ", under test, read wrong"
                               : " X pin " + std::to_string(pin) + ", under test");
  if (suspects.size() > (suspect(pin) ? 1u : 0u)) lines.push_back(" ! a suspect: its level read wrong");
  return lines;
}

Window OpenEvidenceWindow(Ui& ui, const StepEnd& failed) {
  Window w = ui.OpenWindow(39, 1, 11, 40);
  if (w == nullptr) return nullptr;
  ui.StyleDialogWindow(w, 1, " What the step read ");
  ui.ShowWindow(w);
  // Each line ends within the interior; the last row stays empty, so nothing scrolls.
  for (const std::string& line : EvidenceWindowLines(failed)) ui.WindowPuts(w, (line + "\n").c_str());
  return w;
}

}  // namespace qz
