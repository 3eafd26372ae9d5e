// SPDX-License-Identifier: GPL-2.0-or-later
// The station's live view through the real binary in tmux: the rows of
// simulated boxes (one faulty) as their records come, a box's evidence,
// a box stopped and the next box on its port, and the end with every box
// reset.
#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_common.h"

namespace qz::test {
namespace {

using std::chrono::seconds;

std::string Command(const std::string& args) { return QzcheckBinary() + " " + args + " 2>err"; }

// The screen's row of the box `label` ("" when none shows).
std::string RowOf(TmuxSession& s, const std::string& label) {
  for (const std::string& row : s.Screen()) {
    if (row.find(" " + label + " ") != std::string::npos || row.find(">" + label + " ") != std::string::npos) {
      return row;
    }
  }
  return "";
}

// The pass the row of `label` shows (its first figure after the device), 0 before the first.
int PassOf(TmuxSession& s, const std::string& label) {
  std::smatch m;
  const std::string row = RowOf(s, label);
  if (!std::regex_search(row, m, std::regex(label + " +sim +([0-9]+)"))) return 0;
  return std::stoi(m[1]);
}

// Waits until `ok` holds; false on time-out.
template <typename F>
bool WaitUntil(F&& ok, seconds timeout = seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The results of the end records of the runs of `label`, in order.
std::vector<std::string> EndsOf(const TempDir& dir, const std::string& label) {
  std::vector<std::string> ends;
  std::vector<std::string> runs;  // the runs of `label`, by their "run" field
  const std::regex runField("\"run\":\"([^\"]+)\"");
  const std::regex result("\"result\":\"([a-z-]+)\"");
  for (const std::string& r : ReadLines(dir.path() + "/r.jsonl")) {
    std::smatch run;
    if (!std::regex_search(r, run, runField)) continue;
    if (r.find("\"event\":\"start\"") != std::string::npos &&
        r.find("\"label\":\"" + label + "\"") != std::string::npos) {
      runs.push_back(run[1]);
    }
    std::smatch m;
    if (std::find(runs.begin(), runs.end(), run[1].str()) != runs.end() &&
        r.find("\"event\":\"end\"") != std::string::npos && std::regex_search(r, m, result)) {
      ends.push_back(m[1]);
    }
  }
  return ends;
}

TEST(StationViewEndToEnd, RowsComeAndGoOnThenEnterShowsTheEvidenceAndQEndsWithEveryBoxReset) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  dir.Write("st.txt", "A1 sim:\nB2 sim:stuck-low=17\n");
  TmuxSession s(Command("--station=st.txt --loop --report=r.jsonl"), {}, dir.path(), 80, 24);
  ASSERT_TRUE(s.WaitFor("QZCHECK station")) << s.ScreenText() << dir.Read("err");
  // The faulty box is done with its verdict, pin and suspects; the other goes on, pass after pass.
  ASSERT_TRUE(s.WaitFor("FAIL P17 [17]")) << s.ScreenText();
  EXPECT_NE(RowOf(s, "B2").find(" 1 FAIL P17 [17]"), std::string::npos) << RowOf(s, "B2");
  ASSERT_TRUE(WaitUntil([&] { return PassOf(s, "A1") >= 2; })) << s.ScreenText();
  EXPECT_NE(RowOf(s, "A1").find(">A1"), std::string::npos) << "the first box is selected";

  s.SendKeys({"Down"});
  ASSERT_TRUE(WaitUntil([&] { return RowOf(s, "B2").find(">B2") != std::string::npos; })) << s.ScreenText();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("What the step read")) << s.ScreenText();
  EXPECT_TRUE(s.WaitFor("Suspect pin 17")) << s.ScreenText();
  EXPECT_TRUE(s.WaitFor("Pass 1, step 1")) << s.ScreenText();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForGone("What the step read")) << s.ScreenText();

  s.SendKeys({"q"});
  // A box stopped is cut short: status 1.
  EXPECT_EQ(s.WaitExit(seconds(30)), std::optional<int>(1)) << s.ScreenText();
  // Each box's run ends in its records: the stopped one interrupted, after its reset.
  EXPECT_EQ(EndsOf(dir, "A1"), std::vector<std::string>{"interrupted"});
  EXPECT_EQ(EndsOf(dir, "B2"), std::vector<std::string>{"fail"});
}

TEST(StationViewEndToEnd, SStopsALoopingBoxAndRRunsTheNextBoxOnItsPortWithTheLabelTyped) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  dir.Write("st.txt", "A1 sim:\nB2 sim:variant=1\n");
  TmuxSession s(Command("--station=st.txt --loop --report=r.jsonl /BW"), {}, dir.path(), 80, 24);
  ASSERT_TRUE(s.WaitFor("QZCHECK station")) << s.ScreenText() << dir.Read("err");
  ASSERT_TRUE(WaitUntil([&] { return PassOf(s, "A1") >= 1; })) << s.ScreenText();
  s.SendKeys({"r"});  // A1 runs: no next box yet
  ASSERT_TRUE(s.WaitFor("A1 is still running")) << s.ScreenText();
  s.SendKeys({"s"});
  ASSERT_TRUE(WaitUntil([&] { return RowOf(s, "A1").find("STOPPED") != std::string::npos; })) << s.ScreenText();
  EXPECT_EQ(RowOf(s, "B2").find("STOPPED"), std::string::npos) << "the other box goes on";
  EXPECT_TRUE(WaitUntil([&] { return EndsOf(dir, "A1") == std::vector<std::string>{"interrupted"}; }));

  s.SendKeys({"r"});
  ASSERT_TRUE(s.WaitFor("Next box")) << s.ScreenText();
  s.SendKeys({"-l", "B2"});
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("is the label of another box")) << s.ScreenText();
  s.SendKeys({"BSpace", "BSpace"});
  s.SendKeys({"-l", "A1-NEXT"});
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForGone("Next box")) << s.ScreenText();
  ASSERT_TRUE(WaitUntil([&] { return PassOf(s, "A1-NEXT") >= 1; })) << s.ScreenText();
  EXPECT_EQ(RowOf(s, "A1 "), "") << "the new box takes the row of its port";

  s.SendKeys({"q"});
  EXPECT_EQ(s.WaitExit(seconds(30)), std::optional<int>(1)) << s.ScreenText();
  EXPECT_EQ(EndsOf(dir, "A1"), std::vector<std::string>{"interrupted"});
  EXPECT_EQ(EndsOf(dir, "A1-NEXT"), std::vector<std::string>{"interrupted"});
  EXPECT_EQ(EndsOf(dir, "B2"), std::vector<std::string>{"interrupted"});
}

}  // namespace
}  // namespace qz::test
