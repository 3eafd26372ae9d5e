// SPDX-License-Identifier: GPL-2.0-or-later
// The report's records as text: times, strings, seconds and the four
// records, each a whole JSON line.
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// One moment and how it must be written; the test name is also shown to gtest, so it may hold only
// letters, digits and underscores.
struct TimeCase {
  const char* name;
  // Milliseconds since 1970-01-01 UTC, as the epoch case shows: 0 is midnight of that day.
  int64_t millis;
  const char* text;
};

// gtest finds this by argument-dependent lookup and uses it when it prints a parameter, so a
// failing case shows its name and values instead of raw bytes. It must stay in the namespace of
// the type.
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name << ": " << c.millis << " ms -> " << c.text; }

class Iso8601Test : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Iso8601Test, IsUtcWithMilliseconds) { EXPECT_EQ(Iso8601Utc(GetParam().millis), GetParam().text); }

// The cases sit on the edges of the calendar arithmetic. 951'782'400 seconds are exactly 11016
// days: 10957 up to 2000-01-01, then 31 and 28 more, which lands on February 29, and the remaining
// 123 ms must come out as .123. The two cases ending in 999 are one millisecond before a new day,
// where rounding up instead of cutting would change the date. The 2100 case has 4'102'444'800
// seconds, past what a signed 32-bit count can hold.
INSTANTIATE_TEST_SUITE_P(Times, Iso8601Test,
                         ::testing::Values(TimeCase{"epoch", 0, "1970-01-01T00:00:00.000Z"},
                                           TimeCase{"plain", 1'700'000'000'000, "2023-11-14T22:13:20.000Z"},
                                           TimeCase{"leap_day_2000", 951'782'400'123, "2000-02-29T00:00:00.123Z"},
                                           TimeCase{"end_of_leap_day", 1'709'251'199'999, "2024-02-29T23:59:59.999Z"},
                                           TimeCase{"end_of_year", 1'704'067'199'999, "2023-12-31T23:59:59.999Z"},
                                           TimeCase{"no_leap_2100", 4'102'444'800'000, "2100-01-01T00:00:00.000Z"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonText, StringsAreQuotedAndEscaped) {
  EXPECT_EQ(JsonString("GND pins test"), "\"GND pins test\"");
  // Both the quote and the backslash get a backslash before them; a backslash left bare would
  // change the meaning of the character after it.
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Tab and newline take their short escapes. The newline matters most here, since a raw one would
  // split a record over two lines.
  EXPECT_EQ(JsonString("tab\there\nnew"), "\"tab\\there\\nnew\"");
  EXPECT_EQ(JsonString(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\\u007f\"");
  EXPECT_EQ(JsonString("1.0.0-\xC3\xA9"), "\"1.0.0-\xC3\xA9\"") << "UTF-8 passes as it is";
}

TEST(JsonText, SecondsHaveAtMostThreeDecimals) {
  // Each value is rounded to thousandths, then loses its trailing zeros and a bare decimal point.
  // So 0.0004 falls to 0 and 0.0005 rises to 0.001, while 9.9996 carries into the whole part and
  // is written 10, not 10.000. A negative time is written as 0.
  const std::pair<double, const char*> cases[] = {
      {7.52, "7.52"},    {22.6, "22.6"},          {3.0, "3"},     {0.0, "0"}, {-1.0, "0"}, {0.0004, "0"},
      {0.0005, "0.001"}, {5400.1234, "5400.123"}, {9.9996, "10"},
  };
  // The value is streamed because the two texts alone would not tell which input failed.
  for (const auto& [seconds, text] : cases) EXPECT_EQ(JsonSeconds(seconds), text) << seconds;
}

// The same moment as the "plain" time case above, already as text: the record functions take the
// time formatted and do not read a clock.
constexpr const char* kTime = "2023-11-14T22:13:20.000Z";
// Shared by all the record cases, and both values are spelled out again in each expected line, so
// a change here has to be made there too. Being constexpr, it is ready whenever the parameter list
// gets built.
constexpr RecordHead kHead{kTime, "00c0ffee0badf00d"};

struct RecordCase {
  const char* name;
  // The finished record: the function under test has already run when the parameter was made, so
  // the test body only compares text.
  std::string line;
  // The JSON object without its closing newline, which the test adds.
  const char* expected;
};

// The line is printed with its own newline, so in a failure message the closing quote starts the
// next row.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name << ": \"" << c.line << "\" -> " << c.expected; }

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, IsOneWholeJsonLine) {
  const RecordCase& c = GetParam();
  // An exact match of the text, so the order of the fields is part of what is checked, not only
  // their values.
  EXPECT_EQ(c.line, std::string(c.expected) + "\n");
  // The first newline has to be the last character. This also catches an expected text that has a
  // newline inside it, which the comparison above would accept.
  EXPECT_EQ(c.line.find('\n'), c.line.size() - 1) << "one line";
}

// Fills StepEnd by position, so the order here must follow its fields. The last braces leave the
// evidence empty, and the record then has no register, expected, read or suspects. Pin 0 stands
// for no pin and is written as null.
StepEnd Step(uint32_t pass, int step, StepOutcome outcome, StepResult pin) { return {pass, step, outcome, pin, {}}; }

// Takes the step by value and hands it back, so it can wrap Step() inside the list of cases. The
// suspects follow from the bits that differ: in the case of register 0xE0, 0x01 expected and 0xFF
// read differ in 0xFE, bits 1 to 7, which gives pins 2 to 8. Pin 1 is bit 0, which read as
// expected, so it is not among them.
StepEnd WithEvidence(StepEnd end, StepEvidence::Check check, uint16_t pin, uint8_t reg, uint8_t expected,
                     uint8_t read) {
  end.evidence.Record(check, pin, reg, expected, read);
  return end;
}

// The reason is left as RunEnd sets it by default, and the end records built from this show no
// "reason" field.
RunEnd End(RunOutcome outcome, uint32_t passes, RunEndedBy endedBy) {
  RunEnd e;
  e.outcome = outcome;
  e.passes = passes;
  e.endedBy = endedBy;
  return e;
}

// A run whose box stopped answering, with why.
RunEnd Lost(uint32_t passes, const char* reason) {
  // Starts from End() so that only the reason differs; the record puts it before "ended_by".
  RunEnd e = End(RunOutcome::Lost, passes, RunEndedBy::Failure);
  e.reason = reason;
  return e;
}

// Optional fields are left out when empty: a source of just version and backend gives no device,
// host or label, yet priority and slice_us are still written, as "normal" and 0. Meta comes out
// sorted by key, "operator" before "order", though the case gives them the other way round. Step
// 10 has the name of step 1. A step that went well drops any evidence recorded in it. Raw strings
// with the x delimiter are needed where the text itself has a parenthesis followed by a quote,
// which would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordTest,
    ::testing::Values(
        RecordCase{"start_single", StartRecord(kHead, {"1.0.0", "sim"}, 0x278, 1, SelfTestMode::Single),
                   R"({"event":"start","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","schema":2,)"
                   R"("version":"1.0.0","backend":"sim","address":"0x278","variant":1,"mode":"single",)"
                   R"("priority":"normal","slice_us":0})"},
        RecordCase{"start_loop_lpt1",
                   StartRecord(kHead, {"1.0.0", "ppdev", "fifo:10", 0}, 0x3BC, 0, SelfTestMode::Loop),
                   R"({"event":"start","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","schema":2,)"
                   R"("version":"1.0.0","backend":"ppdev","address":"0x3BC","variant":0,"mode":"loop",)"
                   R"("priority":"fifo:10","slice_us":0})"},
        RecordCase{"start_names_device_host_and_label",
                   StartRecord(kHead, {"1.1.0", "ppdev", "normal", 100, "bench-3", "SN \"42\" Prüfplatz"}, 0x378, 1,
                               SelfTestMode::Loop, "/dev/parport1"),
                   R"({"event":"start","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","schema":2,)"
                   R"("version":"1.1.0","backend":"ppdev","address":"0x378","variant":1,"mode":"loop",)"
                   R"("priority":"normal","slice_us":100,"device":"/dev/parport1","host":"bench-3",)"
                   R"("label":"SN \"42\" Prüfplatz"})"},
        RecordCase{
            "start_with_meta",
            StartRecord(kHead, {"1.1.0", "sim", "normal", 0, "", "SN-7", {{"order", "WO \"17\""}, {"operator", "Ann"}}},
                        0x278, 1, SelfTestMode::Single),
            R"({"event":"start","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","schema":2,)"
            R"("version":"1.1.0","backend":"sim","address":"0x278","variant":1,"mode":"single",)"
            R"("priority":"normal","slice_us":0,"label":"SN-7","meta":{"operator":"Ann","order":"WO \"17\""}})"},
        RecordCase{"end_no_answer", NoAnswerRecord(kHead, "no programmer answers at 0x278 (backend sim)"),
                   R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d",)"
                   R"("result":"no-answer","passes":0,"seconds":0,)"
                   R"x("reason":"no programmer answers at 0x278 (backend sim)"})x"},
        RecordCase{"step_ok", StepRecord(kHead, Step(1, 1, StepOutcome::Ok, 0)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":1,"step":1,)"
                   R"("name":"TTL I/O test","result":"ok","pin":null})"},
        RecordCase{"step_bad", StepRecord(kHead, Step(7, 3, StepOutcome::Bad, 20)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":7,"step":3,)"
                   R"("name":"GND pins test","result":"bad","pin":20})"},
        RecordCase{"step_bad_with_evidence",
                   StepRecord(kHead, WithEvidence(Step(1, 1, StepOutcome::Bad, 1), StepEvidence::Check::Driven, 1, 0xE2,
                                                  0x00, 0x08)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":1,"step":1,)"
                   R"("name":"TTL I/O test","result":"bad","pin":1,"register":"0xE2","expected":"0x00","read":"0x08",)"
                   R"("suspects":[20]})"},
        RecordCase{"step_bad_several_suspects",
                   StepRecord(kHead, WithEvidence(Step(3, 1, StepOutcome::Bad, 1), StepEvidence::Check::Driven, 1, 0xE0,
                                                  0x01, 0xFF)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":3,"step":1,)"
                   R"("name":"TTL I/O test","result":"bad","pin":1,"register":"0xE0","expected":"0x01","read":"0xFF",)"
                   R"("suspects":[2,3,4,5,6,7,8]})"},
        RecordCase{"step_ok_keeps_no_evidence",
                   StepRecord(kHead, WithEvidence(Step(1, 4, StepOutcome::Ok, 0), StepEvidence::Check::Switched, 1,
                                                  0xE0, 0x01, 0x00)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":1,"step":4,)"
                   R"("name":"VCP pins test","result":"ok","pin":null})"},
        RecordCase{"step_void", StepRecord(kHead, Step(2, 2, StepOutcome::Void, 0)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":2,"step":2,)"
                   R"("name":"0.1u CAP pins test","result":"void","pin":null})"},
        RecordCase{"step_ten", StepRecord(kHead, Step(1, 10, StepOutcome::Ok, 0)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":1,"step":10,)"
                   R"("name":"TTL I/O test","result":"ok","pin":null})"},
        RecordCase{
            "pass_ok", PassRecord(kHead, 1, StepOutcome::Ok, 7.52),
            R"({"event":"pass","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":1,"result":"ok","seconds":7.52})"},
        RecordCase{
            "pass_bad", PassRecord(kHead, 12, StepOutcome::Bad, 3),
            R"({"event":"pass","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":12,"result":"bad","seconds":3})"},
        RecordCase{
            "end_pass", EndRecord(kHead, End(RunOutcome::Pass, 3, RunEndedBy::Passes), 22.6),
            R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","result":"pass","passes":3,"seconds":22.6,)"
            R"("ended_by":"passes"})"},
        RecordCase{
            "end_pass_of_the_time", EndRecord(kHead, End(RunOutcome::Pass, 12, RunEndedBy::Duration), 90.4),
            R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","result":"pass","passes":12,"seconds":90.4,)"
            R"("ended_by":"duration"})"},
        RecordCase{
            "end_pass_of_a_key", EndRecord(kHead, End(RunOutcome::Pass, 2, RunEndedBy::Key), 15),
            R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","result":"pass","passes":2,"seconds":15,)"
            R"("ended_by":"key"})"},
        RecordCase{
            "end_fail", EndRecord(kHead, End(RunOutcome::Fail, 0, RunEndedBy::Failure), 1.25),
            R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","result":"fail","passes":0,"seconds":1.25,)"
            R"("ended_by":"failure"})"},
        RecordCase{
            "end_void", EndRecord(kHead, End(RunOutcome::Void, 4, RunEndedBy::Failure), 30),
            R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","result":"void","passes":4,"seconds":30,)"
            R"("ended_by":"failure"})"},
        RecordCase{
            "end_interrupted", EndRecord(kHead, End(RunOutcome::Interrupted, 12, RunEndedBy::Signal), 5400),
            R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","result":"interrupted","passes":12,)"
            R"("seconds":5400,"ended_by":"signal"})"},
        RecordCase{"probe_answer",
                   ProbeRecord(kHead, {"1.1.0", "sim", "normal", 0, "bench-3", "SN-7"}, 0x278, 1, "sim", ""),
                   R"({"event":"probe","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","schema":2,)"
                   R"("version":"1.1.0","backend":"sim","address":"0x278","variant":1,"result":"answer",)"
                   R"("device":"sim","host":"bench-3","label":"SN-7"})"},
        RecordCase{"probe_no_answer",
                   ProbeRecord(kHead, {"1.1.0", "ppdev"}, 0x378, 0, "", "no programmer answers at 0x378"),
                   R"({"event":"probe","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","schema":2,)"
                   R"("version":"1.1.0","backend":"ppdev","address":"0x378","variant":0,"result":"no-answer",)"
                   R"("reason":"no programmer answers at 0x378"})"},
        RecordCase{"step_lost", StepRecord(kHead, Step(2, 5, StepOutcome::Lost, 0)),
                   R"({"event":"step","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","pass":2,"step":5,)"
                   R"("name":"VHH pins test","result":"lost","pin":null})"},
        RecordCase{"end_lost", EndRecord(kHead, Lost(1, "ppdev: /dev/parport0: the port went away"), 9.5),
                   R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d","result":"lost",)"
                   R"("passes":1,"seconds":9.5,"reason":"ppdev: /dev/parport0: the port went away",)"
                   R"("ended_by":"failure"})"},
        RecordCase{"end_too_fast", NoAnswerRecord(kHead, "the machine is too fast", schema::kTooFast),
                   R"({"event":"end","time":"2023-11-14T22:13:20.000Z","run":"00c0ffee0badf00d",)"
                   R"("result":"too-fast","passes":0,"seconds":0,"reason":"the machine is too fast"})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz
