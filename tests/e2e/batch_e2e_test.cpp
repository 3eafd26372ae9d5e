// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary's self-test without the screen: plain lines into a file
// with no terminal at all, the progress line on a terminal, the exit
// statuses, terminating signals, and a report that survives kill -9.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>

#include "tests/e2e/e2e_common.h"
#include "tests/support/child.h"
#include "tests/support/register_ops.h"

namespace qz::test {
namespace {

// One whole record of the report.
bool IsRecord(const std::string& line) {
  // The object is static, so the pattern is compiled once however many lines are checked.
  // regex_match must cover the whole line, so a line cut off before its closing brace fails. Of
  // the event names it admits start, step, pass and end alone: a "probe" or "diagnosis" record
  // does not match, and the tests that expect those look at Event() instead.
  static const std::regex record(
      R"re(^\{"event":"(start|step|pass|end)","time":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z",.*\}$)re");
  return std::regex_match(line, record);
}

// Finds the event's name by plain text search, without parsing the JSON. The 9 is the length of
// "event":" with its quotes. In a line that opens {"event":"end", the key is found at 1, the value
// starts at 10, its closing quote is at 13, and the three characters between are returned. A line
// without the field gives an empty string.
std::string Event(const std::string& line) {
  const size_t at = line.find("\"event\":\"");
  if (at == std::string::npos) return "";
  const size_t from = at + 9;
  return line.substr(from, line.find('"', from) - from);
}

// Joins the binary and its arguments as shell text and quotes nothing. Callers can therefore put
// redirections into args, but must bring their own quotes around a value with a space, and they
// put the environment assignments in front of the result.
std::string Command(const std::string& args) { return QzcheckBinary() + " " + args; }

TEST(BatchEndToEnd, WithoutATerminalTheLinesArePlainAndNothingElseIsTouched) {
  TempDir dir;
  // With standard input from /dev/null, both outputs going to files and TERM unset, the program
  // has no terminal to find on any of its streams.
  ChildProcess run(
      "-u TERM QZCHECK_PORT=sim:short=3:12 " + Command("--self-test --report=r.jsonl </dev/null >out 2>err"),
      dir.path());
  ASSERT_EQ(run.Wait(), 1);
  const std::string out = dir.Read("out");
  EXPECT_EQ(out.find_first_of("\r\x1b"), std::string::npos) << "no carriage return, no escape sequence";
  const std::vector<std::string> lines = ReadLines(dir.path() + "/out");
  ASSERT_EQ(lines.size(), 2u + 23 + 2 + 1) << out;
  EXPECT_EQ(lines[0], "Step 1: TTL I/O test ...... BAD P12");
  EXPECT_EQ(lines[1], "  pin 3 read high while pin 12 was driven (register 0xE0: expected 0x00, read 0x04)");
  EXPECT_EQ(lines[2], "Pin 12 failed; suspect pin 3; the ZIF socket seen from above:");
  EXPECT_EQ(lines[6], "suspect 3 -> |  3 !     o 38 |");
  EXPECT_EQ(lines[15], "   pin 12 -> | 12 X     o 29 |");
  EXPECT_EQ(lines.back(), "FAIL: step 1 (TTL I/O test), pin 12; suspect pin 3");
  EXPECT_EQ(dir.Read("err"), "");
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  // The records are start, step 1, pass and end. The run stops at the first bad step, so the later
  // steps leave no record.
  ASSERT_EQ(report.size(), 4u);
  EXPECT_NE(report[0].find(R"("backend":"sim","address":"0x278","variant":1,"mode":"single")"), std::string::npos)
      << report[0];
  EXPECT_NE(report[1].find(R"("step":1,"name":"TTL I/O test","result":"bad","pin":12,"register":"0xE0",)"
                           R"("expected":"0x00","read":"0x04","suspects":[3]})"),
            std::string::npos)
      << report[1];
  EXPECT_NE(report[3].find(R"("result":"fail","passes":0)"), std::string::npos);
  EXPECT_FALSE(dir.Exists("QZCHECK.dat")) << "the setting files are never written";
  EXPECT_FALSE(dir.Exists("access.dat"));
}

// --diagnose names the fault in its option form, which replays it: the same
// lines again through QZCHECK_PORT=sim:<option>; a healthy box has no fault.
TEST(BatchEndToEnd, TheDiagnosisNamesAFaultThatItsOptionReplays) {
  TempDir dir;
  ChildProcess run(
      "QZCHECK_PORT=sim:stuck-low=17 " + Command("--self-test --diagnose --quiet --report=r.jsonl >out 2>err"),
      dir.path());
  ASSERT_EQ(run.Wait(), 1) << dir.Read("err");
  const std::vector<std::string> lines = ReadLines(dir.path() + "/out");
  const auto at = std::find(lines.begin(), lines.end(), "Diagnosis:");
  ASSERT_NE(at, lines.end()) << dir.Read("out");
  // The heading and exactly one line after it, which also makes at[1] below a valid element.
  ASSERT_EQ(lines.end() - at, 2) << dir.Read("out");
  const std::string& candidate = at[1];
  EXPECT_EQ(candidate, "  stuck-low=17: pin 17 reads low whatever drives it (a short to ground or a dead input)");
  // Cuts the option out between the two spaces of the indent and the first colon. Here the colon
  // is at 14, so 12 characters from index 2 give "stuck-low=17". This works for an option with no
  // colon of its own; one like short=3:12 would be cut at "short=3".
  const std::string option = candidate.substr(2, candidate.find(':') - 2);
  // The replay writes its lines to another file and is given no --report, so r.jsonl still holds
  // just the first run when it is read below.
  ChildProcess replay("QZCHECK_PORT=sim:" + option + " " + Command("--self-test --diagnose --quiet >again 2>err"),
                      dir.path());
  ASSERT_EQ(replay.Wait(), 1);
  EXPECT_EQ(ReadLines(dir.path() + "/again"), lines);
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  ASSERT_FALSE(report.empty());
  // The diagnosis is written after the run's own end record, so it is the last line of the report
  // and "end" is the one before it.
  EXPECT_EQ(Event(report.back()), "diagnosis");
  EXPECT_NE(report.back().find(R"("result":"single","candidates":[{"fault":"stuck-low=17",)"), std::string::npos)
      << report.back();
  EXPECT_EQ(Event(report[report.size() - 2]), "end");

  ChildProcess healthy("QZCHECK_PORT=sim " + Command("--self-test --diagnose >healthy 2>err"), dir.path());
  ASSERT_EQ(healthy.Wait(), 0);
  EXPECT_EQ(ReadLines(dir.path() + "/healthy").back(), "Diagnosis: no fault");
}

// One command line that must fail with a single line on stderr. The port and the arguments go into
// the shell command as they stand, so a value that needs quotes carries them. The name becomes
// part of the test's name, so it must be unique and made of letters, digits and underscores.
struct StatusCase {
  const char* name;
  const char* port;
  const char* args;
  int status;
  const char* error;  // a piece of the one line on stderr
};

// GoogleTest finds this overload through the namespace of the type and uses it to describe the
// parameter. Without it the struct would be shown as raw bytes, which are mostly pointers here.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name << ": port " << c.port << ", arguments " << c.args << " -> status " << c.status << ", \"" << c.error
      << "\"";
}

class BatchStatusEndToEnd : public ::testing::TestWithParam<StatusCase> {};

TEST_P(BatchStatusEndToEnd, ExitStatusAndOneErrorLine) {
  const StatusCase& c = GetParam();
  TempDir dir;
  ChildProcess run(std::string("QZCHECK_PORT=") + c.port + " " + Command(c.args) + " </dev/null >out 2>err",
                   dir.path());
  // The files are read after Wait has returned, when the program can add nothing more to them.
  ASSERT_EQ(run.Wait(), c.status);
  const std::vector<std::string> err = ReadLines(dir.path() + "/err");
  ASSERT_EQ(err.size(), 1u) << dir.Read("err");
  // rfind with position 0 can match at the start of the line and nowhere else, so this is a test
  // for the prefix.
  EXPECT_EQ(err[0].rfind("qzcheck: ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find(c.error), std::string::npos) << err[0];
  EXPECT_EQ(dir.Read("out"), "");
}

// Status 3 means that the port was usable but no box answered at the address; status 2 covers a
// port, a report file or an address that cannot be used. In the case where the option wins, the
// variable names a node that would give 2 by itself, so a 3 proves that --port was followed. In
// the path with a line end, the shell passes a real newline, and the message must show it as the
// four characters \x0A, or stderr would hold two lines.
INSTANTIATE_TEST_SUITE_P(
    Statuses, BatchStatusEndToEnd,
    ::testing::Values(
        StatusCase{"no_box", "sim:absent", "--self-test", 3, "no programmer answers at 0x278 (backend sim)"},
        StatusCase{"port_option_wins_over_the_variable", "ppdev:/nonexistent", "--self-test --port=sim:absent", 3,
                   "no programmer answers at 0x278 (backend sim)"},
        StatusCase{"probe_finds_no_box", "sim:absent", "--probe", 3, "no programmer answers at 0x278 (backend sim)"},
        StatusCase{"probe_of_a_port_not_to_be_had", "ppdev:/nonexistent", "--probe", 2,
                   "ppdev: /nonexistent: no such device node"},
        StatusCase{"box_elsewhere", "sim:at=3BC", "--self-test --address=lpt2", 3,
                   "no programmer answers at 0x378 (backend sim)"},
        StatusCase{"no_such_node", "ppdev:/nonexistent", "--self-test", 2, "ppdev: /nonexistent: no such device node"},
        StatusCase{"node_that_is_no_port", "ppdev:/dev/null", "--self-test", 2, "ppdev: /dev/null: PPEXCL failed"},
        StatusCase{"report_path", "sim", "--self-test --report=no/such/dir/r.jsonl", 2,
                   "report file 'no/such/dir/r.jsonl': cannot open it"},
        StatusCase{"report_path_with_a_line_end", "sim", "--self-test '--report=no/such/a\nb'", 2,
                   "report file 'no/such/a\\x0Ab': cannot open it"},
        StatusCase{"bad_address", "sim", "--self-test --address=2F8", 2, "2F8"}),
    [](const auto& info) { return std::string(info.param.name); });

// A JSON string of text without control characters.
std::string JsonString(const std::string& text) {
  // The result carries its own quotes, so it can be put straight after a key in an expected
  // record. A quote or backslash in the text gets a backslash before it, and every other character
  // is copied as it is.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The machine's name, as gethostname gives it.
std::string HostName() {
  // The buffer starts as zeros and gethostname is offered one byte less than its size, so the last
  // byte stays zero and the string is terminated even if a long name is cut.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

TEST(BatchEndToEnd, AProbeOfABoxIsOneLineStatusZeroAndAProbeRecord) {
  TempDir dir;
  ChildProcess run(Command("--probe --port=sim --report=r.jsonl >out 2>err"), dir.path());
  ASSERT_EQ(run.Wait(), 0);
  EXPECT_EQ(dir.Read("out"), "PROBE: QZ-9100 variant 1 answers at 0x278 (backend sim, sim)\n");
  EXPECT_EQ(dir.Read("err"), "");
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  // A probe leaves this one record, with no start or end around it. IsRecord does not know the
  // event "probe", so the checks here go by Event and by the fields.
  ASSERT_EQ(report.size(), 1u) << dir.Read("r.jsonl");
  EXPECT_EQ(Event(report[0]), "probe");
  EXPECT_NE(report[0].find(R"("variant":1,"result":"answer","device":"sim")"), std::string::npos) << report[0];
}

TEST(BatchEndToEnd, ALabelOpensTheLinesAndTheStartRecordNamesItWithHostAndDevice) {
  TempDir dir;
  // The single quotes inside the argument text are for the shell: they keep "SN 0042" one word.
  ChildProcess run("QZCHECK_PORT=sim " + Command("--self-test --loop=2 '--label=SN 0042' --report=r.jsonl >out 2>err"),
                   dir.path());
  ASSERT_EQ(run.Wait(), 0);
  const std::vector<std::string> out = ReadLines(dir.path() + "/out");
  // The label, one line for each of the two passes, and a closing line.
  ASSERT_EQ(out.size(), 1u + 2 + 1) << dir.Read("out");
  EXPECT_EQ(out[0], "Label: SN 0042");
  EXPECT_EQ(out[1], "Pass 1: OK");
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(Event(report[0]), "start");
  // The comma in front and the brace at the end fix the order as well as the values: device, host
  // and label are the last three fields of the record. The host is asked for in the test's own
  // process, which runs on the same machine as the program.
  EXPECT_NE(report[0].find(R"(,"device":"sim","host":)" + JsonString(HostName()) + R"(,"label":"SN 0042"})"),
            std::string::npos)
      << report[0];
}

// An attempt on which no box answers leaves a start and an end record with
// the reason stderr gives; a port that cannot be had is status 2, a silent box 3.
struct NoAnswerCase {
  const char* name;
  const char* port;
  int status;
  const char* device;  // the start record's device field, whole; "" for none
  const char* reason;  // a piece of the reason
};

void PrintTo(const NoAnswerCase& c, std::ostream* os) {
  *os << c.name << ": port " << c.port << " -> status " << c.status << ", device '" << c.device << "', reason \""
      << c.reason << "\"";
}

class BatchNoAnswerEndToEnd : public ::testing::TestWithParam<NoAnswerCase> {};

TEST_P(BatchNoAnswerEndToEnd, LeavesItsRecordsWithTheReason) {
  const NoAnswerCase& c = GetParam();
  TempDir dir;
  // A finished record of an earlier run is there first, so the test also shows that a failed
  // attempt appends: its start and end are the records at 1 and 2.
  dir.Write("r.jsonl", R"({"event":"end","time":"2026-12-22T11:16:29.866Z","run":"0123456789abcdef"})"
                       "\n");
  ChildProcess run(std::string("QZCHECK_PORT=") + c.port + " " +
                       Command("--self-test --label=SN-7 --report=r.jsonl </dev/null >out 2>err"),
                   dir.path());
  ASSERT_EQ(run.Wait(), c.status);
  EXPECT_EQ(dir.Read("out"), "");
  const std::vector<std::string> err = ReadLines(dir.path() + "/err");
  ASSERT_EQ(err.size(), 1u) << dir.Read("err");
  EXPECT_NE(err[0].find(c.reason), std::string::npos) << err[0];
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  ASSERT_EQ(report.size(), 1u + 2) << dir.Read("r.jsonl");
  for (const std::string& l : report) EXPECT_TRUE(IsRecord(l)) << l;
  EXPECT_EQ(Event(report[1]), "start");
  EXPECT_NE(report[1].find(R"("mode":"single")"), std::string::npos) << report[1];
  EXPECT_NE(report[1].find(R"("label":"SN-7")"), std::string::npos) << report[1];
  // Both sides are truth values: the field must be there exactly when the case names a device.
  // When the port cannot be had, the key itself must be missing, not present with an empty value.
  EXPECT_EQ(report[1].find(R"("device":)") != std::string::npos, *c.device != '\0') << report[1];
  if (*c.device != '\0') {
    EXPECT_NE(report[1].find(c.device), std::string::npos) << report[1];
  }
  EXPECT_EQ(Event(report[2]), "end");
  // The key with its colon is 6 characters and the quoted id of 16 digits is 18, which makes 24.
  // The other two are the comma and the quote that open the next field, so the end record must
  // hold the same id and go on with a further field after it.
  const std::string run1 = report[1].substr(report[1].find(R"("run":)"), 26);
  EXPECT_NE(report[2].find(run1), std::string::npos) << "one run: " << report[2];
  // The reason must be the text of stderr without its "qzcheck: " prefix, escaped for JSON. The
  // closing brace makes it the last field of the record.
  EXPECT_NE(report[2].find(R"("result":"no-answer","passes":0,"seconds":0,"reason":)" +
                           JsonString(err[0].substr(std::string("qzcheck: ").size())) + "}"),
            std::string::npos)
      << report[2];
}

// The simulated port exists even when no box answers on it, so those two cases have a device. The
// two ppdev cases fail on the node itself, so their start record has none.
INSTANTIATE_TEST_SUITE_P(
    Ports, BatchNoAnswerEndToEnd,
    ::testing::Values(NoAnswerCase{"no_box", "sim:absent", 3, R"("device":"sim")", "no programmer answers at 0x278"},
                      NoAnswerCase{"box_elsewhere", "sim:at=3BC", 3, R"("device":"sim")",
                                   "no programmer answers at 0x278 (backend sim)"},
                      NoAnswerCase{"no_such_node", "ppdev:/nonexistent", 2, "", "ppdev: /nonexistent: no such device"},
                      NoAnswerCase{"node_that_is_no_port", "ppdev:/dev/null", 2, "", "PPEXCL failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchEndToEnd, OnATerminalAProgressLineIsKeptUpToDateAndTakenAwayAtTheEnd) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(Command("--self-test"), {{"QZCHECK_PORT", "sim"}}, dir.path());
  // The text stops after "0:0", so any reading from 0:00 to 0:09 matches and the wait does not
  // hang on one particular second. Once step 2 is in progress, the finished line of step 1 must
  // already be on the screen.
  ASSERT_TRUE(s.WaitFor("step 2" + kOfAllSteps + "  elapsed 0:0")) << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("Step 1: TTL I/O test ......  OK"), std::string::npos);
  EXPECT_NE(s.ScreenText().find("  expected 0:07"), std::string::npos) << s.ScreenText();
  ASSERT_EQ(s.WaitExit(std::chrono::seconds(30)), 0);
  ASSERT_TRUE(s.WaitFor(kAllStepsOk));
  const std::string screen = s.ScreenText();
  EXPECT_EQ(screen.find("elapsed"), std::string::npos) << screen;
  // The verdict must follow the last step's line directly: the progress line that stood there may
  // leave neither text nor an empty row behind.
  EXPECT_NE(screen.find(kLastStepOk + "\n" + kAllStepsOk), std::string::npos) << screen;
}

class BatchSignalEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(BatchSignalEndToEnd, ResetsTheBoxIdlesThePortAndEndsLinesAndReport) {
  const int sig = GetParam();
  TempDir dir;
  ChildProcess run("QZCHECK_PORT=sim QZCHECK_TRACE=t " + Command("--self-test --loop --report=r.jsonl >out 2>err"),
                   dir.path());
  // A start record and at least one step must be in the report before the signal goes out, so that
  // it interrupts a run in progress. The --loop without a count keeps the program running until
  // then.
  ASSERT_TRUE(WaitUntil([&] { return ReadLines(dir.path() + "/r.jsonl").size() >= 2; })) << "a step recorded";
  run.Signal(sig);
  // A death by signal is reported as 128 plus its number, as shells do: 130 for SIGINT, 143 for
  // SIGTERM, 129 for SIGHUP.
  ASSERT_EQ(run.Wait(), 128 + sig);
  const std::vector<std::string> out = ReadLines(dir.path() + "/out");
  ASSERT_FALSE(out.empty());
  // The signal has to arrive within the first pass, since both this line and the end record are
  // expected to count 0 passes.
  EXPECT_EQ(out.back().rfind("STOPPED: 0 passes OK in ", 0), 0u) << out.back();
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  ASSERT_GE(report.size(), 3u);
  EXPECT_NE(report.back().find(R"("event":"end")"), std::string::npos);
  EXPECT_NE(report.back().find(R"("result":"interrupted","passes":0)"), std::string::npos) << report.back();
  const std::vector<std::string> ops = RegisterOps(ReadLines(dir.path() + "/t"), 0x278);
  // The check for two operations comes first because the index size() - 2 would wrap around on a
  // shorter list.
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops.back(), "ctrl E4") << "the port is idled last";
  EXPECT_EQ(ops[ops.size() - 2], "delay 50") << "after a whole reset";
  EXPECT_EQ(dir.Read("err"), "");
}

// sigabbrev_np is a GNU extension that gives the short names INT, TERM and HUP, which can serve in
// a test name.
INSTANTIATE_TEST_SUITE_P(Signals, BatchSignalEndToEnd, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct ClosedStreamsCase {
  const char* name;
  const char* redirections;  // closing some of fds 0-2
};

void PrintTo(const ClosedStreamsCase& c, std::ostream* os) { *os << c.name << ": " << c.redirections; }

class ClosedStreamsEndToEnd : public ::testing::TestWithParam<ClosedStreamsCase> {};

// A standard stream closed at the start does not hand its number to the
// report or the trace: they hold their own lines, and nothing else.
TEST_P(ClosedStreamsEndToEnd, TheReportAndTheTraceGetOnlyTheirOwnLines) {
  TempDir dir;
  // The redirections come last on the command line and close the streams before the program
  // starts. An open takes the lowest free descriptor, so with stdout closed a file could become
  // number 1, and the lines meant for the screen would then land in it.
  ChildProcess run("QZCHECK_PORT=sim:gnd-dead=20 QZCHECK_TRACE=t " + Command("--self-test --report=r.jsonl") + " " +
                       GetParam().redirections,
                   dir.path());
  ASSERT_EQ(run.Wait(), 1);
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  // Start, three steps, pass and end: the dead ground pin is found in step 3, where the run stops.
  ASSERT_EQ(report.size(), 6u) << dir.Read("r.jsonl");
  for (const std::string& l : report) EXPECT_TRUE(IsRecord(l)) << l;
  static const std::regex traceLine(
      R"re(^(out|in) [0-9A-F]{4} [0-9A-F]{2}$|^delay ([0-9]+|long|short)$|^tone [0-9A-F]{4}$)re");
  const std::vector<std::string> trace = ReadLines(dir.path() + "/t");
  ASSERT_FALSE(trace.empty());
  for (const std::string& l : trace) ASSERT_TRUE(std::regex_match(l, traceLine)) << l;
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedStreamsEndToEnd,
                         ::testing::Values(ClosedStreamsCase{"stdout", ">&-"}, ClosedStreamsCase{"stderr", "2>&-"},
                                           ClosedStreamsCase{"stdin", "<&-"},
                                           ClosedStreamsCase{"all_three", "<&- >&- 2>&-"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchEndToEnd, AReportSurvivesKillNineWithWholeLinesAndKeepsEarlierRuns) {
  TempDir dir;
  {
    // The first run is over, and its six records are on disk, before the second one starts. The
    // copy taken below is therefore complete and can be compared byte by byte.
    ChildProcess first("QZCHECK_PORT=sim:gnd-dead=20 " + Command("--self-test --quiet --report=r.jsonl >/dev/null"),
                       dir.path());
    ASSERT_EQ(first.Wait(), 1);
  }
  const std::string before = dir.Read("r.jsonl");
  ASSERT_EQ(ReadLines(dir.path() + "/r.jsonl").size(), 6u) << before;
  ChildProcess second("QZCHECK_PORT=sim " + Command("--self-test --loop --report=r.jsonl >/dev/null"), dir.path());
  // Six old records and three new ones: the second run has begun and recorded steps when it is
  // killed. SIGKILL cannot be caught, so whatever is in the file afterwards was written before the
  // signal.
  ASSERT_TRUE(WaitUntil([&] { return ReadLines(dir.path() + "/r.jsonl").size() >= 6 + 3; }));
  second.Signal(SIGKILL);
  ASSERT_EQ(second.Wait(), 128 + SIGKILL);
  const std::string after = dir.Read("r.jsonl");
  EXPECT_EQ(after.substr(0, before.size()), before) << "the earlier run's lines stay";
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), '\n') << "no line cut short";
  const std::vector<std::string> lines = ReadLines(dir.path() + "/r.jsonl");
  for (const std::string& l : lines) EXPECT_TRUE(IsRecord(l)) << l;
  ASSERT_GT(lines.size(), 6u);
  // Indices 0 to 5 belong to the first run, so 6 is the first record of the killed one. From 7 on
  // no end may appear, as the program had no chance to write it.
  EXPECT_EQ(Event(lines[6]), "start");
  for (size_t i = 7; i < lines.size(); ++i) EXPECT_NE(Event(lines[i]), "end") << "the killed run has no end";
}

// Report and trace files refused before the port is touched: one line, status
// 2, and neither file changed. A FIFO with no reader must not hang the open.
struct RefusedFileCase {
  const char* name;
  const char* fifo;    // a FIFO made in the folder first; "" for none
  // A null pointer and a text differ here: with null no report file is made and its content is not
  // compared after the run.
  const char* report;  // its content before the run; nullptr: no report file
  const char* env;     // QZCHECK_TRACE and such
  const char* args;
  const char* error;  // the one line on stderr
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name << ": " << c.env << " " << c.args; }

class BatchRefusedFile : public ::testing::TestWithParam<RefusedFileCase> {};

TEST_P(BatchRefusedFile, IsOneLineAndStatusTwoAtOnce) {
  const RefusedFileCase& c = GetParam();
  TempDir dir;
  if (*c.fifo != '\0') {
    ASSERT_EQ(mkfifo((dir.path() + "/" + c.fifo).c_str(), 0600), 0);
  }
  if (c.report != nullptr) dir.Write("r.jsonl", c.report);
  ChildProcess run(std::string("QZCHECK_PORT=sim ") + c.env + " " + Command(c.args) + " </dev/null >out 2>err",
                   dir.path());
  // Opening a FIFO for writing normally blocks until a reader opens it, so this wait has a limit
  // of its own: a program that hangs fails the test after ten seconds.
  ASSERT_EQ(run.Wait(std::chrono::seconds(10)), 2) << "no hang, status 2";
  EXPECT_EQ(dir.Read("err"), std::string("qzcheck: ") + c.error + "\n");
  EXPECT_EQ(dir.Read("out"), "");
  if (c.report != nullptr) {
    // The trace must be refused before the report gets its start record; otherwise the earlier
    // content would have grown by a line.
    EXPECT_EQ(dir.Read("r.jsonl"), c.report) << "the report is left as it was";
  }
}

// The last two cases name one file twice. "./r.jsonl" and "r.jsonl" differ as text, so comparing
// the two names would not be enough, and in that case the file does not exist before the run. It
// also gives the value of --report as a separate word.
INSTANTIATE_TEST_SUITE_P(
    Files, BatchRefusedFile,
    ::testing::Values(
        RefusedFileCase{"ReportFifoWithoutReader", "f", nullptr, "", "--self-test --report=f",
                        "report file 'f': no process reads this FIFO; start its reader first"},
        RefusedFileCase{"TraceFifoWithoutReader", "f", nullptr, "QZCHECK_TRACE=f", "--self-test",
                        "trace file 'f': no process reads this FIFO; start its reader first"},
        RefusedFileCase{"TraceInAFolderThatIsNot", "", "{\"event\":\"end\"}\n", "QZCHECK_TRACE=no/such/t",
                        "--self-test --report=r.jsonl",
                        "trace file 'no/such/t': cannot create it: No such file or directory"},
        RefusedFileCase{"TraceOnAFolder", "", "{\"event\":\"end\"}\n", "QZCHECK_TRACE=.",
                        "--self-test --report=r.jsonl", "trace file '.': cannot create it: Is a directory"},
        RefusedFileCase{"SameFileForBoth", "", "{\"event\":\"end\"}\n", "QZCHECK_TRACE=r.jsonl",
                        "--self-test --report=r.jsonl",
                        "QZCHECK_TRACE='r.jsonl' names the report's file; give the trace and the report a file each"},
        RefusedFileCase{"SameFileByAnotherName", "", nullptr, "QZCHECK_TRACE=./r.jsonl", "--self-test --report r.jsonl",
                        "QZCHECK_TRACE='./r.jsonl' names the report's file; give the trace and the report a file "
                        "each"}),
    [](const auto& info) { return std::string(info.param.name); });

// --report=- puts the records on standard output in place of the lines.
TEST(BatchEndToEnd, ReportToStandardOutputTakesThePlaceOfTheLines) {
  TempDir dir;
  ChildProcess run("QZCHECK_PORT=sim:gnd-dead=20 " + Command("--self-test --report=- </dev/null >out 2>err"),
                   dir.path());
  ASSERT_EQ(run.Wait(), 1);
  EXPECT_EQ(dir.Read("err"), "");
  const std::vector<std::string> out = ReadLines(dir.path() + "/out");
  // Start, three steps, pass and end, as in a report file. The count and the IsRecord check on
  // each line leave no room for the ordinary result lines.
  ASSERT_EQ(out.size(), 1u + 3 + 1 + 1) << dir.Read("out");
  for (const std::string& l : out) EXPECT_TRUE(IsRecord(l)) << l;
  EXPECT_NE(out[3].find(R"("step":3,"name":"GND pins test","result":"bad","pin":20)"), std::string::npos) << out[3];
  EXPECT_NE(out.back().find(R"("result":"fail","passes":0)"), std::string::npos) << out.back();
}

// A report cut short by a full disk: the next run starts on a fresh line,
// and two runs appending at once are told apart by their ids.
TEST(BatchEndToEnd, RunsAppendedAtOnceAfterATornLineAreWholeAndToldApart) {
  TempDir dir;
  // The fragment breaks off inside the run's id and has no newline, so a record simply appended to
  // it would be joined to it and spoiled.
  const std::string torn = R"({"event":"step","time":"2026-12-22T11:16:29.865Z","run":"0123)";
  dir.Write("r.jsonl", torn);
  {
    // Both programs are started before either is waited for, so their appends to the one file can
    // overlap.
    ChildProcess first("QZCHECK_PORT=sim " + Command("--self-test --loop=1 --report=r.jsonl >/dev/null"), dir.path());
    ChildProcess second("QZCHECK_PORT=sim " + Command("--self-test --loop=1 --report=r.jsonl >/dev/null"), dir.path());
    ASSERT_EQ(first.Wait(), 0);
    ASSERT_EQ(second.Wait(), 0);
  }
  const std::vector<std::string> lines = ReadLines(dir.path() + "/r.jsonl");
  ASSERT_EQ(lines.size(), 1u + 2 * kRecordsOfASingleRun) << dir.Read("r.jsonl");
  EXPECT_EQ(lines[0], torn) << "the fragment stays a line of its own";
  std::map<std::string, std::vector<std::string>> runs;
  const std::regex id(R"re("run":"([0-9a-f]{16})")re");
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(IsRecord(lines[i])) << lines[i];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[i], m, id)) << lines[i];
    // The records of the two runs may be interleaved in the file, but each run's own keep their
    // order when grouped by id. That is why start must be first and end last in each group.
    runs[m[1]].push_back(Event(lines[i]));
  }
  ASSERT_EQ(runs.size(), 2u) << "two runs, two ids";
  for (const auto& [run, events] : runs) {
    ASSERT_EQ(events.size(), kRecordsOfASingleRun) << run;
    EXPECT_EQ(events.front(), "start") << run;
    EXPECT_EQ(events.back(), "end") << run;
  }
}

// Standard output on a full disk: the run goes on to its end, then one line
// names standard output and the reason, and the status is not 0.
TEST(BatchEndToEnd, OutputThatCannotBeWrittenIsNamedAtTheEndWithStatusTwo) {
  // On Linux, /dev/full can be opened for writing but every write fails with "No space left on
  // device", which stands in for a full disk. Where it is missing, the test is skipped.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  ChildProcess run("QZCHECK_PORT=sim " + Command("--self-test --report=r.jsonl </dev/null >/dev/full 2>err"),
                   dir.path());
  // The box itself is sound, as the report's last record shows, so the 2 comes from the lost
  // output and not from a bad step.
  ASSERT_EQ(run.Wait(), 2);
  EXPECT_EQ(dir.Read("err"),
            "qzcheck: cannot write to standard output: No space left on device; the lines from there on are lost\n");
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  ASSERT_EQ(report.size(), kRecordsOfASingleRun);
  EXPECT_NE(report.back().find(R"("result":"pass","passes":1)"), std::string::npos) << "the run went on to its end";
}

// The full screen's report on a full disk: named below the restored screen,
// and Quit ends with the status of a failed save.
TEST(BatchEndToEnd, AFullScreenReportThatCannotBeWrittenEndsWithStatusOne) {
  QZ_REQUIRE_TMUX();
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  TmuxSession s(Command("--report=/dev/full"), {{"QZCHECK_PORT", "sim:short=3:12"}}, dir.path());
  // A fatal assertion inside a helper returns from the helper alone. The wrapper makes this test
  // stop as well, so that no keys are sent to a screen that never came up.
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Step 1: TTL I/O test ...... BAD P12", std::chrono::seconds(20))) << s.ScreenText();
  s.SendKeys({"Enter"});
  // The result has to be off the screen before the keys for quitting are sent, or they could reach
  // it instead.
  ASSERT_TRUE(s.WaitForGone("BAD P12"));
  ASSERT_NO_FATAL_FAILURE(QuitWithYes(s));
  ASSERT_EQ(s.WaitExit(), 1);
  ASSERT_TRUE(s.WaitFor("qzcheck: report file '/dev/full': cannot write: No space left on device")) << s.ScreenText();
}

TEST(BatchEndToEnd, TheFullScreenKeepsTheSameRecordsOfItsRuns) {
  QZ_REQUIRE_TMUX();
  TempDir dir;
  TmuxSession s(Command("--report=r.jsonl --label=bench-3"), {{"QZCHECK_PORT", "sim:short=3:12"}}, dir.path());
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Step 1: TTL I/O test ...... BAD P12", std::chrono::seconds(20))) << s.ScreenText();
  // The result on the screen and the records in the file need not appear at the same moment, so
  // the count is awaited rather than read once.
  ASSERT_TRUE(WaitUntil([&] { return ReadLines(dir.path() + "/r.jsonl").size() == 4; }));
  const std::vector<std::string> report = ReadLines(dir.path() + "/r.jsonl");
  EXPECT_NE(report[0].find(R"("backend":"sim","address":"0x278","variant":1,"mode":"single")"), std::string::npos)
      << report[0];
  EXPECT_NE(report[0].find(R"(,"device":"sim","host":)" + JsonString(HostName()) + R"(,"label":"bench-3"})"),
            std::string::npos)
      << "the label of the full screen: " << report[0];
  EXPECT_NE(report[1].find(R"("step":1,"name":"TTL I/O test","result":"bad","pin":12,"register":"0xE0",)"
                           R"("expected":"0x00","read":"0x04","suspects":[3]})"),
            std::string::npos)
      << report[1];
  EXPECT_NE(report[2].find(R"("event":"pass","time":")"), std::string::npos);
  EXPECT_NE(report[3].find(R"("result":"fail","passes":0)"), std::string::npos);
  for (const std::string& l : report) EXPECT_TRUE(IsRecord(l)) << l;
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForGone("BAD P12"));
  // The run ended with its four records and its result has been closed, so the signal meets an
  // idle program. It must end with 143 and must not add an "interrupted" record, as it would
  // during a run.
  s.Signal(SIGTERM);
  ASSERT_EQ(s.WaitExit(), 128 + SIGTERM);
  EXPECT_EQ(ReadLines(dir.path() + "/r.jsonl").size(), 4u) << "no run in progress: nothing more";
}

}  // namespace
}  // namespace qz::test
