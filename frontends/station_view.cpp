// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/station_view.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "frontends/evidence_window.h"
#include "selftest/evidence.h"
#include "selftest/sequence.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace qz {

namespace {

// The columns of a row: the selection mark, then each field, a blank apart.
struct Column {
  const char* heading;
  size_t width;
};
// FieldsLine and StationViewLines fill the fields in this order, and index 4 (Fail) is singled out
// by number there, so a column added or moved must be followed in both. With the mark and six
// blanks between the fields, the widths come to 1 + 71 + 6 = 78 characters.
constexpr std::array<Column, 7> kColumns = {
    {{"Label", 10}, {"Device", 13}, {"Pass", 9}, {"Step", 12}, {"Fail", 4}, {"Verdict", 16}, {"Time", 7}}};

// The scan code of F1 with the high bit set, 0xBB: it lies above the characters the label prompt
// takes (0x20 to 0x7E), so it cannot end up in a label.
constexpr int kF1 = 0x80 | 0x3B;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;

// Cut or padded to `width`; bytes the screen's character set would show as
// something else are '?'.
std::string Fit(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  // Runs before the padding, on the bytes that are kept: "ab\tc" at width 6 becomes "ab?c" and two
  // blanks. The casts matter where char is signed, since a byte such as 0xE4 would otherwise
  // compare as negative.
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  s.resize(width, ' ');
  return s;
}

std::string FieldsLine(char mark, const std::array<std::string, kColumns.size()>& fields) {
  std::string line(1, mark);
  for (size_t i = 0; i < kColumns.size(); ++i) {
    // The fail count stands to the right of its column.
    const std::string& f = fields[i];
    const size_t width = kColumns[i].width;
    line += i == 0 ? "" : " ";
    // A count of 12 in the four columns becomes two blanks and "12". A count as wide as the column
    // or wider goes through Fit like the other fields.
    line += i == 4 && f.size() < width ? std::string(width - f.size(), ' ') + f : Fit(f, width);
  }
  return Fit(line, kViewColumns);
}

// Verdicts that are neither running, passed nor failed (void, stopped, lost, no answer, cut short,
// not tested) share the tone Other, as would a verdict added later.
RowTone ToneOf(const StationRow& row) {
  switch (row.verdict) {
    case BoxVerdict::Starting:
    case BoxVerdict::Running:
      return RowTone::Running;
    case BoxVerdict::Passed:
      return RowTone::Passed;
    case BoxVerdict::Failed:
      return RowTone::Failed;
    default:
      return RowTone::Other;
  }
}

std::string StepText(const StationRow& row) {
  // Step 0 means that no step is under way. The check also keeps the index into SelfTestSequence
  // within its range.
  if (row.step < 1 || row.step > kSelfTestSteps) return "-";
  return std::to_string(row.step) + " " + SelfTestSequence[row.step - 1].name;
}

// "P17 [17 18]": the failing pin and the pins that read wrong.
std::string PinAndSuspects(const StepEnd& bad) {
  std::string text = "P" + std::to_string(bad.pin);
  const std::vector<int> suspects = SuspectPins(bad.evidence);
  if (suspects.empty()) return text;
  text += " [";
  for (size_t i = 0; i < suspects.size(); ++i) text += (i == 0 ? "" : " ") + std::to_string(suspects[i]);
  return text + "]";
}

// The attribute of a line: the program's colours, or black and white.
int AttributeOf(const ViewLine& line, bool mono) {
  // In black and white a selected row and a failed one both come out in reverse video (0x70), so
  // there the '>' mark tells the selection.
  if (mono) {
    if (line.tone == RowTone::Failed || line.tone == RowTone::Keys || line.selected) return 0x70;
    return line.tone == RowTone::Heading || line.tone == RowTone::Passed ? 0x0F : 0x07;
  }
  // The high digit is the background and the low one the text: a selected row is on cyan, with red
  // text (0x34) if it failed, so that the failure still shows under the selection.
  if (line.selected) return line.tone == RowTone::Failed ? 0x34 : 0x30;
  switch (line.tone) {
    case RowTone::Heading:
      return 0x1F;
    case RowTone::Passed:
      return 0x1A;
    case RowTone::Failed:
      return 0x4F;
    case RowTone::Other:
      return 0x1E;
    case RowTone::Keys:
      return 0x30;
    case RowTone::Running:
      break;
  }
  return 0x17;
}

// Draws one interior row; column and row count from 1, inside the border. The text is padded to
// the full interior width, so whatever stood in the row before is overwritten. The window must not
// be null.
void PutLine(Ui& ui, WindowRecord* w, int r, std::string_view text, int attribute) {
  const std::string fitted = Fit(text, static_cast<size_t>(w->width - 2));
  for (size_t c = 0; c < fitted.size(); ++c) {
    ui.PutCell(w, static_cast<int>(c) + 1, r, static_cast<unsigned char>(fitted[c]), attribute);
  }
}

// Opens a dialog window with its lines; null without memory for it.
WindowRecord* OpenDialog(Ui& ui, int col, int row, int width, const char* title,
                         const std::vector<std::string>& lines) {
  // Two rows more than the lines, for the border. The line at index i lands on row i + 1, which
  // DrawLabelLine relies on for the rows it redraws.
  WindowRecord* w = ui.OpenWindow(col, row, static_cast<int>(lines.size()) + 2, width);
  if (w == nullptr) return nullptr;
  ui.StyleDialogWindow(w, 1, title);
  ui.ShowWindow(w);
  for (size_t i = 0; i < lines.size(); ++i) PutLine(ui, w, static_cast<int>(i) + 1, lines[i], w->attr[kTextAttr]);
  return w;
}

constexpr const char* kKeysLine = " F1 keys  Up/Down select  Enter evidence  s stop  r next box  q quit";

}  // namespace

void StationRowEvents::RunStarted(SelfTestMode mode) {
  // Zero stands for "no pass has ended yet"; RunEnded tests it before it touches the pass number.
  passEnded_ = 0;
  row_.mode = mode;
  row_.verdict = BoxVerdict::Running;
  row_.pass = 0;
  row_.step = 1;
}

void StationRowEvents::PassStarted(uint32_t pass) {
  row_.pass = pass;
  row_.step = 1;
}

void StationRowEvents::StepStarted(uint32_t pass, int step) {
  row_.pass = pass;
  row_.step = step;
}

void StationRowEvents::StepEnded(const StepEnd& end) {
  row_.lastStep = end;
  // Only a Bad step is kept here, not a void or lost one. Later good steps leave it in place, so
  // the row goes on showing the latest failure while a loop continues.
  if (end.outcome == StepOutcome::Bad) row_.lastBad = end;
  // The records tell a step once it has ended: the next one is under way.
  row_.step = end.outcome == StepOutcome::Ok && end.step < kSelfTestSteps ? end.step + 1 : 0;
}

void StationRowEvents::PassEnded(uint32_t pass, StepOutcome outcome) {
  // Any outcome but Ok counts, void and lost passes included.
  if (outcome != StepOutcome::Ok) ++row_.failedPasses;
  passEnded_ = pass;
  // A loop goes on with its next pass unless the end record follows.
  const bool next = row_.mode == SelfTestMode::Loop && (row_.passesAsked == 0 || pass < row_.passesAsked);
  // Shows the coming pass at once: in a loop of 5, the end of pass 2 gives pass 3, step 1, while
  // the end of pass 5 leaves pass 5 with no step. With passesAsked at 0 the loop has no last pass.
  row_.pass = next ? pass + 1 : pass;
  row_.step = next ? 1 : 0;
}

void StationRowEvents::RunEnded(const RunEnd& end) {
  switch (end.outcome) {
    case RunOutcome::Pass:
      row_.verdict = BoxVerdict::Passed;
      break;
    case RunOutcome::Fail:
      row_.verdict = BoxVerdict::Failed;
      break;
    case RunOutcome::Void:
      row_.verdict = BoxVerdict::Void;
      break;
    case RunOutcome::Interrupted:
      row_.verdict = BoxVerdict::Stopped;
      break;
    case RunOutcome::Lost:
      row_.verdict = BoxVerdict::Lost;
      break;
  }
  row_.step = 0;
  // PassEnded may already have moved the row on to a pass that is not going to run. This takes the
  // number back to the last pass that ended, or to the end record's count if that is greater. If
  // no pass ended, the number stays as it was.
  if (passEnded_ != 0) row_.pass = std::max(passEnded_, end.passes);
  // A nonzero endMs freezes the time shown: StationViewLines then measures up to it instead of up
  // to now.
  row_.endMs = nowMs_();
}

void StationRowEvents::NoAnswer() {
  row_.verdict = BoxVerdict::NoAnswer;
  row_.step = 0;
  row_.endMs = nowMs_();
}

void StationRowEvents::ProcessEnded(int status) {
  // A row that is already done keeps its verdict and its end time, so what RunEnded or NoAnswer
  // recorded outranks the exit status.
  if (row_.Done()) return;
  // Status 2 counts as "not tested" only while the row is still Starting. Once the run has
  // started, any process end without a final verdict is a run cut short, whatever the status.
  row_.verdict = row_.verdict == BoxVerdict::Starting && status == 2 ? BoxVerdict::NotTested : BoxVerdict::CutShort;
  row_.step = 0;
  row_.endMs = nowMs_();
}

std::string VerdictText(const StationRow& row) {
  switch (row.verdict) {
    case BoxVerdict::Starting:
      return "starting";
    case BoxVerdict::Running:
      // A failure goes before the latest step's result, so a loop that keeps going does not hide
      // it behind the next good step.
      if (row.lastBad) return "BAD " + PinAndSuspects(*row.lastBad);
      if (!row.lastStep) return "-";
      {
        const std::string text = StepResultText(*row.lastStep);
        // Takes off the blanks that set the result apart from its caption on the self-test screen;
        // here it begins a column.
        return text.substr(text.find_first_not_of(' '));
      }
    case BoxVerdict::Passed:
      return "PASS";
    case BoxVerdict::Failed:
      return row.lastBad ? "FAIL " + PinAndSuspects(*row.lastBad) : "FAIL";
    case BoxVerdict::Void:
      return "VOID";
    case BoxVerdict::Stopped:
      return "STOPPED";
    case BoxVerdict::Lost:
      return "LOST";
    case BoxVerdict::NoAnswer:
      return "NO ANSWER";
    case BoxVerdict::CutShort:
      return "CUT SHORT";
    case BoxVerdict::NotTested:
      return "NOT TESTED";
  }
  return "";
}

// Gives "-" before the first pass, "1 of 1" for a single run, "12" for a loop without a limit and
// "12 of 500" for one with a limit.
std::string PassText(const StationRow& row) {
  if (row.pass == 0) return "-";
  if (row.mode == SelfTestMode::Single) return std::to_string(row.pass) + " of 1";
  if (row.passesAsked == 0) return std::to_string(row.pass);
  return std::to_string(row.pass) + " of " + std::to_string(row.passesAsked);
}

// Whole seconds, rounded down: 65,900 ms gives "1:05" and 3,725,000 ms gives "1:02:05". Even the
// largest 64-bit value has only 13 digits of hours, so the buffer holds any result.
std::string RunTimeText(uint64_t ms) {
  const uint64_t s = ms / 1000;
  char buf[32];
  if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  }
  return buf;
}

// Returns the heading, the rows that fit, blank lines to fill up and the keys' line. The blank
// lines wipe rows left from an earlier drawing, and the keys' line must stay last because Show
// puts its note there.
std::vector<ViewLine> StationViewLines(const std::vector<StationRow>& rows, size_t selected, uint64_t nowMs) {
  std::vector<ViewLine> lines;
  std::array<std::string, kColumns.size()> heading;
  for (size_t i = 0; i < kColumns.size(); ++i) heading[i] = kColumns[i].heading;
  lines.push_back({FieldsLine(' ', heading), RowTone::Heading, false});
  // The rows between the heading and the keys' line, scrolled to the selected one.
  const size_t room = kViewLines - 2;
  // Scrolls just far enough to keep the selected row on the last line. With room for 5 rows,
  // selecting index 4 still starts at row 0, while index 6 starts at row 2 and shows rows 2 to 6.
  const size_t first = selected >= room ? selected - room + 1 : 0;
  for (size_t i = first; i < rows.size() && i < first + room; ++i) {
    const StationRow& row = rows[i];
    const uint64_t end = row.endMs != 0 ? row.endMs : nowMs;
    // The device's name gives way to the port while it is empty. The run time is 0 unless the end
    // lies after the start, since the unsigned difference would otherwise wrap to a huge number.
    const std::array<std::string, kColumns.size()> fields = {row.label,
                                                             row.device.empty() ? row.port : row.device,
                                                             PassText(row),
                                                             StepText(row),
                                                             std::to_string(row.failedPasses),
                                                             VerdictText(row),
                                                             RunTimeText(end > row.startMs ? end - row.startMs : 0)};
    lines.push_back({FieldsLine(i == selected ? '>' : ' ', fields), ToneOf(row), i == selected});
  }
  while (lines.size() < kViewLines - 1) lines.push_back({std::string(kViewColumns, ' '), RowTone::Running, false});
  lines.push_back({Fit(kKeysLine, kViewColumns), RowTone::Keys, false});
  return lines;
}

StationView::StationView(Ui& ui, std::function<std::string(std::string_view)> checkLabel)
    : ui_(ui), checkLabel_(std::move(checkLabel)) {
  // Two more each way for the border. Without memory page_ stays null: Show then draws nothing,
  // but TakeKeys still works.
  page_ = ui_.OpenWindow(0, 0, kViewLines + 2, kViewColumns + 2);
  if (page_ != nullptr) {
    ui_.StylePageWindow(page_, " QZCHECK station ");
    ui_.ShowWindow(page_);
  }
}

StationView::~StationView() {
  CloseWindows();
  if (page_ != nullptr) ui_.CloseWindow(page_);
}

void StationView::Show(const std::vector<StationRow>& rows, uint64_t nowMs) {
  if (page_ == nullptr) return;
  // The list may be shorter than at the last call. An empty list is left out because size() - 1
  // would wrap.
  if (!rows.empty()) selected_ = std::min(selected_, rows.size() - 1);
  // Video mode 7 is the monochrome text mode.
  const bool mono = ui_.MonoDisplay || ui_.GetVideoMode() == 7;
  std::vector<ViewLine> lines = StationViewLines(rows, selected_, nowMs);
  if (!note_.empty()) lines.back().text = Fit(" " + note_, kViewColumns);
  for (size_t r = 0; r < lines.size(); ++r) {
    PutLine(ui_, page_, static_cast<int>(r) + 1, lines[r].text, AttributeOf(lines[r], mono));
  }
}

void StationView::CloseWindows() {
  // The window opened last is closed first; the evidence of a failure has two. open_ is reset even
  // when the list is empty, as it is when a dialog found no memory.
  while (!windows_.empty()) {
    ui_.CloseWindow(windows_.back());
    windows_.pop_back();
  }
  open_ = Open::None;
}

// The text is taken from the row once, on opening; a failure that comes while the window is up
// shows only when it is opened again.
void StationView::ShowEvidence(const StationRow& row) {
  const std::string head = " " + row.label;
  if (!row.lastBad) {
    if (WindowRecord* w = OpenDialog(
            ui_, 19, 8, 42, " Evidence ",
            {head, " No step has failed" + std::string(row.Done() ? "" : " so far"), "", " Esc or Enter: back"})) {
      windows_.push_back(w);
    }
  } else {
    const StepEnd& bad = *row.lastBad;
    // The evidence window covers screen rows 1 to 11, so the box with the label, pass and step
    // opens right below it, at row 12. Either one is shown without the other if memory runs short.
    if (WindowRecord* w = OpenEvidenceWindow(ui_, bad)) windows_.push_back(w);
    const std::string where = " Pass " + std::to_string(bad.pass) + ", step " + std::to_string(bad.step) + ": " +
                              SelfTestSequence[bad.step - 1].name;
    if (WindowRecord* w = OpenDialog(ui_, 39, 12, 40, " Box ", {head, where, " Esc or Enter: back"})) {
      windows_.push_back(w);
    }
  }
  open_ = Open::Evidence;
}

void StationView::ShowKeys() {
  if (WindowRecord* w =
          OpenDialog(ui_, 16, 4, 48, " Keys ",
                     {" Up, Down   select a box", " Enter      what its failing step read",
                      " s          stop the selected box (its reset)", " r          run the next box on its port,",
                      "            once it is done: type its label", "            (or scan it) and Enter",
                      " q, Ctrl-C  stop every box and end", " F1         these keys", "", " Esc or Enter: back"})) {
    windows_.push_back(w);
  }
  open_ = Open::Keys;
}

void StationView::ShowLabelPrompt(const StationRow& row) {
  typed_.clear();
  labelError_.clear();
  // The second line is the input line and the empty third one is kept for the error; DrawLabelLine
  // redraws them as rows 2 and 3.
  if (WindowRecord* w = OpenDialog(ui_, 12, 8, 56, " Next box ",
                                   {" The next box on " + row.port + ", in place of " + row.label, " Label: ", "",
                                    " Enter: run it   Esc: back"})) {
    windows_.push_back(w);
  }
  open_ = Open::Label;
  DrawLabelLine();
}

void StationView::DrawLabelLine() {
  if (windows_.empty()) return;
  WindowRecord* w = windows_.back();
  const int inside = w->width - 2;
  std::string shown = typed_;
  // The end of a long label shows, where the typing goes on.
  if (shown.size() > static_cast<size_t>(inside - 9)) shown = shown.substr(shown.size() - (inside - 9));
  PutLine(ui_, w, 2, " Label: " + shown + "_", w->attr[kTextAttr]);
  PutLine(ui_, w, 3, labelError_.empty() ? "" : " " + labelError_, w->attr[kTextAttr]);
}

std::vector<StationCommand> StationView::TakeKeys(const std::vector<StationRow>& rows) {
  // Every waiting key is taken, and the commands keep the order of the keys. The rows do not
  // change in between, so two presses of s on a running box give two Stop commands.
  std::vector<StationCommand> out;
  while (ui_.KeyWaiting()) Key(ui_.ReadKey(), rows, out);
  return out;
}

void StationView::Key(int key, const std::vector<StationRow>& rows, std::vector<StationCommand>& out) {
  note_.clear();
  // While the prompt is open every key belongs to it: q, r and s are letters of the label, and no
  // key moves the selection, so the command below names the box the prompt was opened for.
  if (open_ == Open::Label) {
    if (key == KeyEsc) {
      CloseWindows();
    } else if (key == KeyEnter) {
      // An empty answer accepts the label, and without a checker every label is accepted. A
      // refused label stays in typed_ to be corrected, with the reason shown until the next Enter.
      labelError_ = checkLabel_ ? checkLabel_(typed_) : "";
      if (labelError_.empty()) {
        out.push_back({StationCommand::Kind::Again, selected_, typed_});
        CloseWindows();
        return;
      }
      DrawLabelLine();
    } else if (key == kBackspace || key == kDelete) {
      if (!typed_.empty()) typed_.pop_back();
      DrawLabelLine();
    } else if (key >= 0x20 && key < 0x7F && typed_.size() < 256) {
      typed_ += static_cast<char>(key);
      DrawLabelLine();
    }
    return;
  }
  if (open_ != Open::None) {
    // A Down pressed over the evidence, for example, closes it and also moves the selection.
    CloseWindows();
    // Esc and Enter only close the window; another key is taken as well.
    if (key == KeyEsc || key == KeyEnter || key == kF1) return;
  }
  if (rows.empty()) return;
  selected_ = std::min(selected_, rows.size() - 1);
  const StationRow& row = rows[selected_];
  switch (key) {
    case KeyUp:
      if (selected_ > 0) --selected_;
      break;
    case KeyDown:
      if (selected_ + 1 < rows.size()) ++selected_;
      break;
    case KeyHome:
      selected_ = 0;
      break;
    case KeyEnd:
      selected_ = rows.size() - 1;
      break;
    case KeyEnter:
      ShowEvidence(row);
      break;
    case kF1:
      ShowKeys();
      break;
    case 's':
    case 'S':
      if (row.Done()) {
        note_ = row.label + " is done: r runs the next box on its port";
      } else {
        // Only asks for the stop; the caller of TakeKeys carries it out, and the row changes when
        // its events arrive.
        out.push_back({StationCommand::Kind::Stop, selected_, ""});
        note_ = "Stopping " + row.label + " after its reset";
      }
      break;
    case 'r':
    case 'R':
      if (row.Done()) {
        ShowLabelPrompt(row);
      } else {
        note_ = row.label + " is still running: s stops it";
      }
      break;
    case 'q':
    case 'Q':
      // The row index is only a filler here, as the command is for all boxes.
      out.push_back({StationCommand::Kind::StopAll, 0, ""});
      note_ = "Stopping every box after its reset";
      break;
    default:
      break;
  }
}

}  // namespace qz
