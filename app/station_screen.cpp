// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/station_screen.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "app/real_platform.h"
#include "platform/host/quote.h"
#include "platform/host/signals.h"

namespace qz {

namespace {

// Keeps one row per box and draws the rows on the full screen. The boxes' events change the rows,
// Keys turns typing into commands for the caller, and Show draws the rows as they stand. Times
// come from the steady clock, so a change of the wall clock does not disturb them. Until
// OpenIfTerminal has made the view, and again after Close, Keys and Show do nothing.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

std::unique_ptr<StationScreen> StationScreen::OpenIfTerminal(const CommandLine& line,
                                                             const std::vector<StationBox>& boxes, std::string* error) {
  // No terminal to draw on is no error: *error stays untouched, which tells this null from the one
  // below.
  if (!CheckFullScreenTerminal().empty()) return nullptr;
  auto screen = std::make_unique<StationScreen>(line, boxes);
  if (std::string why = screen->terminal_.Open(); !why.empty()) {
    *error = why;
    return nullptr;
  }
  screen->video_.mode = screen->terminal_.VideoMode();
  // Ctrl-Z leaves the screen for the shell and comes back; the boxes go on.
  CatchStops(true);
  screen->terminal_.EnterFullScreen();
  screen->view_ =
      std::make_unique<StationView>(screen->ui_, [s = screen.get()](std::string_view l) { return s->CheckLabel(l); });
  screen->Show();
  return screen;
}

StationScreen::StationScreen(const CommandLine& line, const std::vector<StationBox>& boxes)
    : terminal_(video_), keyboard_(terminal_), ui_(video_, keyboard_), rows_(boxes.size()) {
  ui_.MonoDisplay = line.settings.MonoDisplay;
  // rows_ has its full size from the initializer list and is never resized, so the row each events
  // object is given stays in place.
  for (size_t i = 0; i < boxes.size(); ++i) {
    rows_[i].label = boxes[i].label;
    rows_[i].port = boxes[i].port;
    rows_[i].passesAsked = line.settings.mode == SelfTestMode::Loop ? line.settings.passes : 0;
    events_.push_back(std::make_unique<StationRowEvents>(rows_[i], NowMs));
  }
}

StationScreen::~StationScreen() { Close(); }

void StationScreen::Started(size_t i, const std::string& label) {
  StationRow& row = rows_[i];
  const std::string port = row.port;
  const uint32_t asked = row.passesAsked;
  // Port and passes asked are copied out first, as this wipes the row. It is assigned in place, so
  // its events object goes on with the same row.
  row = StationRow{};
  row.label = label;
  row.port = port;
  row.passesAsked = asked;
  row.startMs = NowMs();
  // A box runs again, so the hint that all are done may be shown once more when it ends.
  allDoneSaid_ = false;
}

std::string StationScreen::CheckLabel(std::string_view label) const {
  if (!IsLabelText(label)) {
    return "A label is 1 to " + std::to_string(kMaxLabelCharacters) + " printable characters";
  }
  for (const StationRow& row : rows_) {
    if (row.label == label) return QuoteForMessage(label) + " is the label of another box";
  }
  return "";
}

std::vector<StationCommand> StationScreen::Keys() {
  if (!view_) return {};
  std::vector<StationCommand> commands = view_->TakeKeys(rows_);
  for (const StationCommand& c : commands) {
    // Only noted here, which keeps Show from offering another run; stopping the boxes is left to
    // the caller.
    if (c.kind == StationCommand::Kind::StopAll) ending_ = true;
  }
  return commands;
}

void StationScreen::Show() {
  if (!view_ || closed_) return;
  const bool allDone = std::all_of(rows_.begin(), rows_.end(), [](const StationRow& r) { return r.Done(); });
  if (allDone && !allDoneSaid_ && !ending_) {
    view_->Say("Every box is done: r runs the next box on the selected port, q ends");
    allDoneSaid_ = true;
  }
  view_->Show(rows_, NowMs());
  terminal_.Present();
}

void StationScreen::Close() {
  if (closed_) return;
  // Set first, so that the destructor's call after an explicit Close does nothing.
  closed_ = true;
  view_.reset();
  if (terminal_.FullScreen()) terminal_.LeaveFullScreen();
  // Written after the full screen is left, so the text stays on the normal one. write may take
  // only a part: of 100 bytes with 60 taken, the next turn sends the other 40.
  for (std::string_view rest = afterScreen_; !rest.empty();) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  afterScreen_.clear();
}

}  // namespace qz
