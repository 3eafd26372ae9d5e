// SPDX-License-Identifier: GPL-2.0-or-later
// The station's live view on the terminal: a row a box (its label, device,
// pass, the step running, failing passes, the last verdict with its pin and
// suspects, the time it has run), kept up to date from the events its
// records tell, and the keys that select a box, show its evidence, stop it,
// run the next box on its port and end the station.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selftest/engine.h"

namespace qz {

class Ui;
struct WindowRecord;

enum class BoxVerdict { Starting, Running, Passed, Failed, Void, Stopped, Lost, NoAnswer, CutShort, NotTested };

struct StationRow {
  std::string label;
  std::string port;    // as the station's file names it
  std::string device;  // the device its start record names; "" until then, or without one
  SelfTestMode mode = SelfTestMode::Single;
  uint32_t passesAsked = 0;  // a loop's N; 0: until it stops
  uint32_t pass = 0;         // the pass under way (or the last), 0 before the first
  int step = 0;              // the step running, 0 between passes or when done
  uint32_t failedPasses = 0;
  std::optional<StepEnd> lastStep;  // the last step its records told
  std::optional<StepEnd> lastBad;   // the last step that failed, with what it read
  BoxVerdict verdict = BoxVerdict::Starting;
  uint64_t startMs = 0;  // when the box's process started
  uint64_t endMs = 0;    // when its run ended; 0 while it goes on

  bool Done() const { return verdict != BoxVerdict::Starting && verdict != BoxVerdict::Running; }
};

// Keeps a row up to date from its box's events (the records replayed).
class StationRowEvents : public SelfTestEvents {
 public:
  StationRowEvents(StationRow& row, std::function<uint64_t()> nowMs) : row_(row), nowMs_(std::move(nowMs)) {}
  void RunStarted(SelfTestMode mode) override;
  void PassStarted(uint32_t pass) override;
  void StepStarted(uint32_t pass, int step) override;
  void StepEnded(const StepEnd& end) override;
  void PassEnded(uint32_t pass, StepOutcome outcome) override;
  void RunEnded(const RunEnd& end) override;
  // The attempt's end record said no box answered.
  void NoAnswer();
  // The box's process has ended: a run without its end record was cut short,
  // a process that started none (status 2) tested nothing.
  void ProcessEnded(int status);

 private:
  StationRow& row_;
  std::function<uint64_t()> nowMs_;
  uint32_t passEnded_ = 0;  // the last pass whose end was told
};

// How a line of the view is coloured.
enum class RowTone { Heading, Running, Passed, Failed, Other, Keys };

struct ViewLine {
  std::string text;  // the window's interior width, blanks to the end
  RowTone tone = RowTone::Running;
  bool selected = false;
};

// The interior of the view's window (78 columns, 22 rows): the heading, the
// rows that fit (scrolled so that the selected one shows), blank lines, and
// the keys' line last. The selected row is marked '>' in its first column.
inline constexpr int kViewColumns = 78;
inline constexpr int kViewLines = 22;
std::vector<ViewLine> StationViewLines(const std::vector<StationRow>& rows, size_t selected, uint64_t nowMs);

// The verdict column: "PASS", "FAIL P17 [17]", "BAD P17 [17 18]" (a failure
// so far in a run under way), "STOPPED", ...
std::string VerdictText(const StationRow& row);
// The pass column: "3 of 10", "3" (a loop until it stops), "-" before the first.
std::string PassText(const StationRow& row);
// "0:42", "1:02:03".
std::string RunTimeText(uint64_t ms);

// What the keys ask of the station.
struct StationCommand {
  enum class Kind { Stop, Again, StopAll };
  Kind kind = Kind::Stop;
  size_t box = 0;
  std::string label;  // Again: the new box's label
};

// The view on the screen and its keys. Up and Down select a box, Enter shows
// its evidence, s stops it, r asks for the label of the next box on its port
// once it is done, q stops them all, F1 shows the keys; Esc or Enter closes
// a window.
class StationView {
 public:
  // `checkLabel`: "" for a label the station takes, else why not (one line).
  StationView(Ui& ui, std::function<std::string(std::string_view)> checkLabel);
  ~StationView();
  StationView(const StationView&) = delete;
  StationView& operator=(const StationView&) = delete;

  // Draws the rows (under the window open on top, if any).
  void Show(const std::vector<StationRow>& rows, uint64_t nowMs);
  // Takes the keys waiting and says what they ask.
  std::vector<StationCommand> TakeKeys(const std::vector<StationRow>& rows);
  size_t selected() const { return selected_; }
  // Shows a line at the foot of the view until the next key ("" clears it).
  void Say(std::string line) { note_ = std::move(line); }

 private:
  enum class Open { None, Evidence, Keys, Label };
  void Key(int key, const std::vector<StationRow>& rows, std::vector<StationCommand>& out);
  void CloseWindows();
  void ShowEvidence(const StationRow& row);
  void ShowKeys();
  void ShowLabelPrompt(const StationRow& row);
  void DrawLabelLine();

  Ui& ui_;
  std::function<std::string(std::string_view)> checkLabel_;
  WindowRecord* page_ = nullptr;
  std::vector<WindowRecord*> windows_;  // on top of the page, oldest first
  Open open_ = Open::None;
  size_t selected_ = 0;
  std::string typed_;  // the label being typed
  std::string labelError_;
  std::string note_;
};

}  // namespace qz
