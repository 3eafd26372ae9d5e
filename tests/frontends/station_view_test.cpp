// SPDX-License-Identifier: GPL-2.0-or-later
// The station's live view: its rows as the events of a box's records leave
// them, the lines drawn from the rows, and the keys.
#include "frontends/station_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "selftest/sequence.h"
#include "tests/support/screen_view.h"
#include "tests/support/ui_fixture.h"
#include "ui/ui.h"

namespace qz {
namespace {

using test::TextAt;

// A failing step at `pin` whose register read `read` where `expected` was wanted.
StepEnd Bad(uint32_t pass, int step, int pin, uint8_t expected, uint8_t read) {
  StepEnd end;
  end.pass = pass;
  end.step = step;
  end.outcome = StepOutcome::Bad;
  end.pin = static_cast<StepResult>(pin);
  // The register is fixed at 0xE2, whose bit 0 is pin 17, so suspects are counted from there:
  // expected 0x00 and read 0x03 differ in bits 0 and 1, which makes them pins 17 and 18.
  end.evidence.Record(StepEvidence::Check::Recorded, static_cast<uint16_t>(pin), 0xE2, expected, read);
  return end;
}

// Sets no outcome: a passed step is what StepEnd starts out as.
StepEnd Ok(uint32_t pass, int step) {
  StepEnd end;
  end.pass = pass;
  end.step = step;
  return end;
}

// What a box's records told, as events.
using Told = std::function<void(StationRowEvents&)>;

struct RowCase {
  const char* name;
  SelfTestMode mode;
  // Zero leaves the total out of a loop's pass column, which then reads "3" and not "2 of 500".
  // The single runs pass 0 as well and still show "1 of 1".
  uint32_t asked;  // a loop's N
  // Called in order, 500 ms apart, with the first at 500.
  std::vector<Told> told;
  // The time at which the view is drawn. A running row counts up to it, so 43'000 gives 42
  // seconds, "0:42"; a row that is done keeps its end time and ignores it.
  uint64_t nowMs;  // the box started at 1000
  // The fields the row shows.
  std::string pass, step, fails, verdict, time;
  RowTone tone;
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.name << ": pass \"" << c.pass << "\", step \"" << c.step << "\", verdict \"" << c.verdict << "\"";
}

class StationRowTest : public ::testing::TestWithParam<RowCase> {};

// The row's text: its fields at the columns the heading names.
std::string Field(const std::string& heading, const std::string& line, const std::string& name) {
  // A field runs from the first letter of its name in the heading to the start of the next name. A
  // name must therefore be a single word, and one that the heading lacks makes substr throw.
  const size_t at = heading.find(name);
  size_t next = heading.find_first_not_of(' ', heading.find(' ', at));
  if (next == std::string::npos) next = heading.size();
  std::string field = line.substr(at, next - at);
  // On a field of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased; the next line then has nothing left to do.
  field.erase(field.find_last_not_of(' ') + 1);
  field.erase(0, field.find_first_not_of(' '));
  return field;
}

TEST_P(StationRowTest, ShowsWhatTheRecordsTold) {
  const RowCase& c = GetParam();
  uint64_t now = 0;
  std::vector<StationRow> rows(1);
  rows[0].label = "BOX-7";
  rows[0].port = "sim:stuck-low=17";
  rows[0].passesAsked = c.asked;
  rows[0].startMs = 1000;
  StationRowEvents events(rows[0], [&now] { return now; });
  events.RunStarted(c.mode);
  for (const Told& t : c.told) {
    // The fourth event comes at 2000, one second after startMs, which is why single_failed ends at
    // "0:01"; loop_passed_its_passes ends at 2500 and its 1.5 seconds are cut to "0:01". In
    // no_answer the only event comes at 500, before the start at 1000, and the time must still
    // read "0:00".
    now += 500;
    t(events);
  }
  now = c.nowMs;
  const std::vector<ViewLine> lines = StationViewLines(rows, 0, c.nowMs);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kViewLines));
  const std::string& heading = lines[0].text;
  const std::string& line = lines[1].text;
  EXPECT_EQ(line.size(), static_cast<size_t>(kViewColumns));
  EXPECT_EQ(line[0], '>');
  EXPECT_EQ(Field(heading, line, "Label"), "BOX-7");
  EXPECT_EQ(Field(heading, line, "Device"), "sim:stuck-low");  // the port, cut to its column, before a device
  EXPECT_EQ(Field(heading, line, "Pass"), c.pass);
  EXPECT_EQ(Field(heading, line, "Step"), c.step);
  EXPECT_EQ(Field(heading, line, "Fail"), c.fails);
  EXPECT_EQ(Field(heading, line, "Verdict"), c.verdict);
  EXPECT_EQ(Field(heading, line, "Time"), c.time);
  EXPECT_EQ(lines[1].tone, c.tone);
  EXPECT_TRUE(lines[1].selected);
  EXPECT_EQ(lines.back().tone, RowTone::Keys);
}

// The step column: the step's number and name, cut to its 12 columns.
std::string StepField(int step) { return (std::to_string(step) + " " + SelfTestSequence[step - 1].name).substr(0, 12); }

RunEnd Ended(RunOutcome outcome, uint32_t passes = 0) {
  RunEnd end;
  end.outcome = outcome;
  end.passes = passes;
  return end;
}

// A step that ended moves the row on to the next one: after step 2 the column shows step 3. A pass
// that ended does the same for passes, so the row of keeping_going_failed_with_two_suspects stands
// at pass 2, step 1, still in the Running tone, while its verdict keeps the last failure. Its time
// is 3'663'000 - 1000 ms = 3662 seconds, or 1:01:02.
INSTANTIATE_TEST_SUITE_P(
    Rows, StationRowTest,
    ::testing::Values(
        RowCase{"started", SelfTestMode::Single, 0, {}, 1000, "-", StepField(1), "0", "-", "0:00", RowTone::Running},
        RowCase{"two_steps_passed",
                SelfTestMode::Single,
                0,
                {[](auto& e) { e.PassStarted(1); }, [](auto& e) { e.StepEnded(Ok(1, 1)); },
                 [](auto& e) { e.StepEnded(Ok(1, 2)); }},
                43'000,
                "1 of 1",
                StepField(3),
                "0",
                "OK",
                "0:42",
                RowTone::Running},
        RowCase{
            "single_failed",
            SelfTestMode::Single,
            0,
            {[](auto& e) { e.PassStarted(1); }, [](auto& e) { e.StepEnded(Bad(1, 1, 17, 0x01, 0x00)); },
             [](auto& e) { e.PassEnded(1, StepOutcome::Bad); }, [](auto& e) { e.RunEnded(Ended(RunOutcome::Fail)); }},
            999'000,  // the time stops at the end
            "1 of 1",
            "-",
            "1",
            "FAIL P17 [17]",
            "0:01",
            RowTone::Failed},
        RowCase{"keeping_going_failed_with_two_suspects",
                SelfTestMode::Loop,
                500,
                {[](auto& e) { e.PassStarted(1); }, [](auto& e) { e.StepEnded(Bad(1, 1, 17, 0x00, 0x03)); },
                 [](auto& e) { e.PassEnded(1, StepOutcome::Bad); }},
                3'663'000,
                "2 of 500",
                StepField(1),
                "1",
                "BAD P17 [17 18]",
                "1:01:02",
                RowTone::Running},
        RowCase{"loop_without_end_passed_twice",
                SelfTestMode::Loop,
                0,
                {[](auto& e) { e.PassStarted(1); }, [](auto& e) { e.PassEnded(1, StepOutcome::Ok); },
                 [](auto& e) { e.PassStarted(2); }, [](auto& e) { e.PassEnded(2, StepOutcome::Ok); }},
                5000,
                "3",
                StepField(1),
                "0",
                "-",
                "0:04",
                RowTone::Running},
        RowCase{"loop_passed_its_passes",
                SelfTestMode::Loop,
                2,
                {[](auto& e) { e.PassStarted(1); }, [](auto& e) { e.PassEnded(1, StepOutcome::Ok); },
                 [](auto& e) { e.PassStarted(2); }, [](auto& e) { e.PassEnded(2, StepOutcome::Ok); },
                 [](auto& e) { e.RunEnded(Ended(RunOutcome::Pass, 2)); }},
                60'000,
                "2 of 2",
                "-",
                "0",
                "PASS",
                "0:01",
                RowTone::Passed},
        RowCase{"stopped",
                SelfTestMode::Loop,
                0,
                {[](auto& e) { e.PassStarted(1); }, [](auto& e) { e.StepEnded(Ok(1, 1)); },
                 [](auto& e) { e.RunEnded(Ended(RunOutcome::Interrupted)); }},
                60'000,
                "1",
                "-",
                "0",
                "STOPPED",
                "0:00",
                RowTone::Other},
        RowCase{"no_answer",
                SelfTestMode::Single,
                0,
                {[](auto& e) { e.NoAnswer(); }},
                9000,
                "-",
                "-",
                "0",
                "NO ANSWER",
                "0:00",
                RowTone::Other},
        RowCase{"process_ended_without_its_end",
                SelfTestMode::Loop,
                0,
                {[](auto& e) { e.PassStarted(1); }, [](auto& e) { e.ProcessEnded(128 + 9); }},
                9000,
                "1",
                "-",
                "0",
                "CUT SHORT",
                "0:00",
                RowTone::Other}),
    [](const auto& info) { return std::string(info.param.name); });

// A box that starts no run and ends with status 2 was not tested; its row
// says so, not that it was cut short.
TEST(StationRowEvents, AProcessThatStartedNoRunTestedNothing) {
  StationRow row;
  // RunStarted is not called here; that, with status 2, sets this apart from the CUT SHORT case,
  // where a pass had begun. The clock stands still at 5.
  StationRowEvents events(row, [] { return uint64_t{5}; });
  events.ProcessEnded(2);
  EXPECT_EQ(row.verdict, BoxVerdict::NotTested);
  EXPECT_EQ(row.endMs, 5u);
  events.ProcessEnded(1);  // a row that is done keeps its verdict
  EXPECT_EQ(row.verdict, BoxVerdict::NotTested);
}

// The view scrolls so that the selected row shows, its mark on it.
TEST(StationViewLines, ScrollToTheSelectedRow) {
  std::vector<StationRow> rows(30);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].label = "B" + std::to_string(i);
  const std::vector<ViewLine> lines = StationViewLines(rows, 25, 0);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kViewLines));
  const std::string& last = lines[kViewLines - 2].text;
  EXPECT_EQ(last.substr(0, 4), ">B25");
  EXPECT_TRUE(lines[kViewLines - 2].selected);
  EXPECT_EQ(lines[1].text.substr(0, 4), " B6 ");
}

// The keys on a view of two boxes: BOX-1 running, BOX-2 failed at pin 17.
class StationKeysTest : public ::testing::Test, public test::UiFixture {
 protected:
  // BOX-1 is selected at the start and stands on screen row 2, BOX-2 on row 3. Only BOX-2 is given
  // a lastBad for the evidence window to show. The first Show draws the view, so a test can read
  // the screen before it sends a key.
  StationKeysTest() {
    rows[0].label = "BOX-1";
    rows[0].port = "sim:";
    rows[0].verdict = BoxVerdict::Running;
    rows[1].label = "BOX-2";
    rows[1].port = "sim:stuck-low=17";
    rows[1].verdict = BoxVerdict::Failed;
    rows[1].lastBad = Bad(1, 1, 17, 0x01, 0x00);
    view.Show(rows, 0);
  }
  std::string Screen() {
    std::string s;
    // The line break after each row keeps a search from matching text that runs from one row into
    // the next.
    for (int r = 0; r < 25; ++r) s += TextAt(video, r, 0, 79) + "\n";
    return s;
  }
  std::vector<StationCommand> Take() {
    // Handles the keys queued so far and then draws again, so that Screen() shows the state they
    // left. The commands go back to the test, which only inspects them.
    std::vector<StationCommand> commands = view.TakeKeys(rows);
    view.Show(rows, 0);
    return commands;
  }
  // A default member initializer cannot use parentheses directly, and the two rows must exist
  // before the constructor's body fills them.
  std::vector<StationRow> rows = std::vector<StationRow>(2);
  std::vector<std::string> asked;
  // Called with the label when Enter is pressed in the prompt. A text returned is shown as the
  // reason for refusing and keeps the prompt open; here "BAD" alone is refused. The callback
  // writes to asked, which is declared before view and so outlives it.
  StationView view{ui, [this](std::string_view label) {
                     asked.emplace_back(label);
                     return label == "BAD" ? std::string("no such label") : std::string();
                   }};
};

TEST_F(StationKeysTest, DownAndEnterShowTheEvidenceOfTheSelectedBoxAndEscCloses) {
  keys.PushScan(scan::Down);
  keys.PushChar('\r');
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(view.selected(), 1u);
  const std::string shown = Screen();
  EXPECT_NE(shown.find("What the step read"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Expected 0x01, read 0x00"), std::string::npos) << shown;
  EXPECT_NE(shown.find("BOX-2"), std::string::npos) << shown;
  keys.PushChar(27);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Screen().find("What the step read"), std::string::npos);
  EXPECT_EQ(TextAt(video, 3, 1, 6), ">BOX-2");
}

TEST_F(StationKeysTest, StopsOnlyABoxThatRuns) {
  keys.PushChar('s');
  std::vector<StationCommand> commands = Take();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, StationCommand::Kind::Stop);
  EXPECT_EQ(commands[0].box, 0u);
  keys.PushScan(scan::Down);
  // BOX-2 has failed already, so the key gives a message in place of a command.
  keys.PushChar('s');
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(Screen().find("BOX-2 is done"), std::string::npos);
}

TEST_F(StationKeysTest, RunsTheNextBoxOnAFinishedPortWithTheLabelTyped) {
  keys.PushChar('r');  // BOX-1 still runs: no prompt
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Screen().find("Next box"), std::string::npos);
  keys.PushScan(scan::Down);
  keys.PushChar('r');
  // Backspace turns "BADX" into "BAD", which is refused with the text left in the prompt. The two
  // deletions further down cut it to "B", and "OX-9" completes "BOX-9".
  keys.PushText("BADX");
  keys.PushChar(8);  // backspace
  keys.PushChar('\r');
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(Screen().find("no such label"), std::string::npos) << Screen();
  keys.PushChar(8);
  keys.PushChar(127);  // delete, as a terminal's backspace key sends it
  keys.PushText("OX-9\r");
  const std::vector<StationCommand> commands = Take();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, StationCommand::Kind::Again);
  EXPECT_EQ(commands[0].box, 1u);
  EXPECT_EQ(commands[0].label, "BOX-9");
  // One question per Enter, not one per letter typed.
  EXPECT_EQ(asked, (std::vector<std::string>{"BAD", "BOX-9"}));
  EXPECT_EQ(Screen().find("Next box"), std::string::npos);
}

TEST_F(StationKeysTest, QStopsEveryBoxButIsTextInTheLabelPrompt) {
  keys.PushScan(scan::Down);
  keys.PushChar('r');
  keys.PushChar('q');
  EXPECT_TRUE(Take().empty());
  // Without this ESC the next q would be one more letter of the label.
  keys.PushChar(27);
  keys.PushChar('q');
  const std::vector<StationCommand> commands = Take();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, StationCommand::Kind::StopAll);
}

TEST_F(StationKeysTest, F1ShowsTheKeys) {
  keys.PushScan(scan::F1);
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(Screen().find(" Keys "), std::string::npos);
  // The same key closes the window it opened.
  keys.PushScan(scan::F1);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Screen().find(" Keys "), std::string::npos);
}

// Black and white (/BW): the rows in black and light grey only, a failed
// row in reverse; in colour a failed row stands out in red.
TEST_F(StationKeysTest, FailedRowInReverseInBlackAndWhiteAndInRedInColour) {
  const int failedAttr = test::AttrAt(video, 10, 3);
  // The high four bits of an attribute are the background.
  EXPECT_EQ(failedAttr >> 4, color::Red);
  ui.MonoDisplay = true;
  view.Show(rows, 0);
  // BOX-1 is the selected row, so the reverse on BOX-2's row comes from its failure and not from
  // the selection.
  EXPECT_TRUE(test::AttrSpan(video, 3, 1, 78, 0x70));
  for (int c = 1; c <= 78; ++c) {
    const int a = test::AttrAt(video, c, 2);
    EXPECT_TRUE(a == 0x70 || a == 0x07 || a == 0x0F) << c;
  }
}

}  // namespace
}  // namespace qz
