// SPDX-License-Identifier: GPL-2.0-or-later
// The station's live view on the real terminal: the full screen, its keys
// and the view of frontends/station_view.h over the rows of the boxes,
// which the boxes' records (replayed as events) keep up to date.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/station_file.h"
#include "frontends/station_view.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/video.h"
#include "ui/ui.h"

namespace qz {

class StationScreen {
 public:
  // The screen when standard input and output are a terminal that can place
  // the cursor; nothing otherwise (the boxes' lines then go on as they are),
  // and nothing with the line in *error when that terminal cannot be opened.
  static std::unique_ptr<StationScreen> OpenIfTerminal(const CommandLine& line, const std::vector<StationBox>& boxes,
                                                       std::string* error);
  StationScreen(const CommandLine& line, const std::vector<StationBox>& boxes);
  ~StationScreen();
  StationScreen(const StationScreen&) = delete;
  StationScreen& operator=(const StationScreen&) = delete;

  // The events of box `i`'s records.
  StationRowEvents& RowEvents(size_t i) { return *events_[i]; }
  // Box `i`'s process has started (or failed to) with `label`: a fresh row.
  void Started(size_t i, const std::string& label);
  void SetDevice(size_t i, const std::string& device) { rows_[i].device = device; }
  void NoAnswer(size_t i) { events_[i]->NoAnswer(); }
  void ProcessEnded(size_t i, int status) { events_[i]->ProcessEnded(status); }
  // Text for standard error once the screen is left.
  void AfterScreen(const std::string& text) { afterScreen_ += text; }

  // The terminal, for the station's wait.
  int Fd() const { return terminal_.Fd(); }
  // The keys typed since the last look, as what they ask.
  std::vector<StationCommand> Keys();
  // Every box has been told to stop (q): the station ends once they have.
  bool Ending() const { return ending_; }
  // Brings the screen up to date.
  void Show();
  // Leaves the full screen and prints what came for after it.
  void Close();

 private:
  std::string CheckLabel(std::string_view label) const;

  VideoMemory video_;
  Terminal terminal_;
  TerminalKeyboard keyboard_;
  Ui ui_;
  std::vector<StationRow> rows_;
  std::vector<std::unique_ptr<StationRowEvents>> events_;
  std::unique_ptr<StationView> view_;
  bool ending_ = false;
  bool allDoneSaid_ = false;
  bool closed_ = false;
  std::string afterScreen_;
};

}  // namespace qz
