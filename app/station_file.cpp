// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/station_file.h"

#include "app/command_line.h"
#include "platform/host/quote.h"

namespace qz {

namespace {

// Reads the station's file into a list of boxes, or stops at the first bad line with one message.
// ParseStationFile takes the text line by line, splits each line at its last blank and checks
// label, port and repeats before the box joins the list. Its line counter serves both the messages
// and the boxes kept.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A '\r' is dropped only at the end, so a file with CRLF line ends reads like one with LF alone.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::vector<StationBox>> ParseStationFile(std::string_view fileName, std::string_view text,
                                                        PortBackends backends, std::string* error) {
  std::vector<StationBox> boxes;
  size_t number = 0;
  // Takes `number` by reference, so the message names the line being read at the time of the call.
  auto refuse = [&](const std::string& why) {
    *error = std::string(fileName) + ":" + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  if (text.size() > kMaxStationFileBytes) {
    number = 1;
    return refuse("the file is longer than " + std::to_string(kMaxStationFileBytes) + " bytes");
  }
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // The last line may lack its '\n': then `end` is npos and the whole rest is taken, which ends
    // the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    // Walks back from the end to just after the last blank: "left box  p1" gives cut 10, port "p1"
    // and label "left box". A line of one word reaches 0.
    size_t cut = line.size();
    while (cut > 0 && !IsBlank(line[cut - 1])) --cut;
    if (cut == 0) return refuse("a line is LABEL PORT; " + QuoteForMessage(line) + " has no port");
    const std::string_view label = Trimmed(line.substr(0, cut));
    const std::string_view port = line.substr(cut);
    if (!IsLabelText(label)) {
      return refuse("the label " + QuoteForMessage(label) + " is not 1 to " + std::to_string(kMaxLabelCharacters) +
                    " printable characters (UTF-8), no control character");
    }
    std::string why;
    if (!ParsePortChoice(std::string(port), backends, &why)) return refuse(why);
    for (const StationBox& box : boxes) {
      if (box.label == label) {
        return refuse("the label " + QuoteForMessage(label) + " is named twice (line " + std::to_string(box.line) +
                      " too)");
      }
      if (box.port == port) {
        return refuse("the port " + QuoteForMessage(port) + " is named twice (line " + std::to_string(box.line) +
                      " too)");
      }
    }
    if (boxes.size() == kMaxStationBoxes) {
      return refuse("a station runs at most " + std::to_string(kMaxStationBoxes) + " boxes");
    }
    boxes.push_back({std::string(label), std::string(port), number});
  }
  if (boxes.empty()) {
    number = number == 0 ? 1 : number;
    return refuse("the file names no box (a line a box: LABEL PORT)");
  }
  return boxes;
}

}  // namespace qz
