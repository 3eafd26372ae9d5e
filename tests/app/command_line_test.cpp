// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <utility>

namespace qz {
namespace {

using Mode = CommandLine::Mode;

// Stands in for main: args holds what follows the program's name, and the vector is taken by value
// so that the name can be put in front without touching the caller's case. An empty result means
// the line was refused, with the reason left in error.
std::optional<CommandLine> Parse(std::vector<const char*> args, std::string* error) {
  // The parser counts argument zero. Without a name there, the first argument under test would
  // take that place, where "--help" is not read as an option (see ArgumentZeroIsNeverALongOption).
  // With {"/bw", "/D"} the parser gets a count of 3.
  args.insert(args.begin(), "qzcheck");
  // Unlike main's argv, this array has no null pointer after the last argument, so the count alone
  // marks its end.
  return ParseCommandLine(static_cast<int>(args.size()), args.data(), error);
}

// A line that must be accepted, with the settings it must give. The cases fill the fields by
// position and several neighbours are bool, so a swapped or newly inserted field can still compile
// and check the wrong thing.
struct GoodCase {
  // Becomes part of the test's name through the lambda at the end of the instantiation. GoogleTest
  // wants such names unique within the suite and made of letters, digits and underscores, hence
  // "SelfTestLoop" and no dashes.
  const char* name;
  std::vector<const char*> args;
  Mode mode;
  // What "/BW" and "/D" set. Both are expected to survive a change of mode: {"/bw", "-V"} asks for
  // the version and still has mono true.
  bool mono, dosQuiet;
  bool loop;
  // Stays 0 without a count, so a bare "--loop" gives loop true and passes 0, while "--loop=12"
  // gives 12.
  int passes;
  // An index counted from zero, empty when no address was given. LPT2, 0x378 and 378 all come out
  // as 1 in the cases below.
  std::optional<uint16_t> portIndex;
  // Compared in self-test cases alone; in the other modes the test looks at dosQuiet, since both
  // options end in the same setting, QuietFailure.
  bool quiet;
  // Empty when no report was asked for. A "-" is kept as it is, not turned into a file name or
  // dropped.
  const char* report;
};

// Shared by the PrintTo overloads of the case types, so that a failing case of any suite shows its
// arguments in the same form.
void PrintArguments(const std::vector<const char*>& args, std::ostream* os) {
  *os << "arguments";
  for (const char* a : args) *os << " " << a;
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of GoodCase. Without it a failure would show the parameter as a dump of its bytes.
void PrintTo(const GoodCase& c, std::ostream* os) {
  *os << c.name << ": ";
  PrintArguments(c.args, os);
  *os << " -> mode " << static_cast<int>(c.mode) << ", mono " << c.mono << ", /D " << c.dosQuiet << ", loop " << c.loop
      << " passes " << c.passes << ", address " << ::testing::PrintToString(c.portIndex) << ", quiet " << c.quiet
      << ", report \"" << c.report << "\"";
}

// Holds no state: a parse depends on its arguments alone here, and the fixture serves to tie the
// test to its type of case.
class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, GivesTheRunAsked) {
  const GoodCase& c = GetParam();
  std::string error;
  const std::optional<CommandLine> line = Parse(c.args, &error);
  // ASSERT and not EXPECT, because the lines below read through the optional, which is undefined
  // when it is empty.
  ASSERT_TRUE(line.has_value()) << error;
  EXPECT_EQ(line->mode, c.mode);
  EXPECT_EQ(line->settings.MonoDisplay, c.mono);
  // "/D" on the full screen, --quiet its form without it.
  EXPECT_EQ(line->settings.QuietFailure, c.mode == Mode::SelfTest ? c.quiet : c.dosQuiet);
  // Compared as a bool, so a case without a loop demands just that the mode is something other
  // than Loop.
  EXPECT_EQ(line->settings.mode == SelfTestMode::Loop, c.loop);
  // The case holds an int and the setting is unsigned, so the cast keeps the comparison between
  // like types. The largest count used, 1000000000, fits in both.
  EXPECT_EQ(line->settings.passes, static_cast<uint32_t>(c.passes));
  EXPECT_EQ(line->address, c.portIndex);
  EXPECT_EQ(line->settings.reportPath, c.report);
}

constexpr auto kNone = std::nullopt;

// A few rules show only when cases are read together. The full screen passes over words it does
// not know, so "/B", "/DD" and "help" change nothing. "--loop" does not take the next argument as
// its count: "--loop", "3", "-h" leaves passes at 0. And "--" ends the dash options but not the
// DOS ones, so {"/BW", "--", "--frobnicate", "/D"} still sets both mono and dosQuiet.
INSTANTIATE_TEST_SUITE_P(
    Arguments, GoodCommandLine,
    ::testing::Values(
        GoodCase{"Nothing", {}, Mode::FullScreen, false, false, false, 0, kNone, false, ""},
        GoodCase{"DosOptions", {"/bw", "/D"}, Mode::FullScreen, true, true, false, 0, kNone, false, ""},
        GoodCase{"OtherArgumentsIgnored",
                 {"/B", "help", "-", "/DD", "x"},
                 Mode::FullScreen,
                 false,
                 false,
                 false,
                 0,
                 kNone,
                 false,
                 ""},
        GoodCase{"FullScreenReport",
                 {"/BW", "--report=r.jsonl"},
                 Mode::FullScreen,
                 true,
                 false,
                 false,
                 0,
                 kNone,
                 false,
                 "r.jsonl"},
        GoodCase{"Help", {"--help"}, Mode::Help, false, false, false, 0, kNone, false, ""},
        GoodCase{"ShortHelp", {"-h"}, Mode::Help, false, false, false, 0, kNone, false, ""},
        GoodCase{"ShortVersion", {"/bw", "-V"}, Mode::Version, true, false, false, 0, kNone, false, ""},
        GoodCase{"HelpWinsOverAnOperand",
                 {"--self-test", "--loop", "3", "-h"},
                 Mode::Help,
                 false,
                 false,
                 true,
                 0,
                 kNone,
                 false,
                 ""},
        GoodCase{"ShortOptionsEndWithTheOthers",
                 {"--", "-h", "-V"},
                 Mode::FullScreen,
                 false,
                 false,
                 false,
                 0,
                 kNone,
                 false,
                 ""},
        GoodCase{"HelpWinsOverEverything",
                 {"--self-test", "--list-ports", "--help", "--version"},
                 Mode::Help,
                 false,
                 false,
                 false,
                 0,
                 kNone,
                 false,
                 ""},
        GoodCase{"Version", {"--version", "/D"}, Mode::Version, false, true, false, 0, kNone, false, ""},
        GoodCase{"ListPorts", {"--list-ports"}, Mode::ListPorts, false, false, false, 0, kNone, false, ""},
        GoodCase{"SelfTest", {"--self-test"}, Mode::SelfTest, false, false, false, 0, kNone, false, ""},
        GoodCase{"ProbeAtAnAddressWithItsRecord",
                 {"--probe", "--address=LPT2", "--report=p.jsonl"},
                 Mode::Probe,
                 false,
                 false,
                 false,
                 0,
                 1,
                 false,
                 "p.jsonl"},
        GoodCase{"SelfTestLoop", {"--self-test", "--loop"}, Mode::SelfTest, false, false, true, 0, kNone, false, ""},
        GoodCase{"LoopBeforeSelfTest",
                 {"--loop=12", "--self-test"},
                 Mode::SelfTest,
                 false,
                 false,
                 true,
                 12,
                 kNone,
                 false,
                 ""},
        GoodCase{"LargestLoop",
                 {"--self-test", "--loop=1000000000"},
                 Mode::SelfTest,
                 false,
                 false,
                 true,
                 1000000000,
                 kNone,
                 false,
                 ""},
        GoodCase{"Everything",
                 {"--self-test", "--loop=1", "--address=0x378", "--report=out/results.jsonl", "--quiet"},
                 Mode::SelfTest,
                 false,
                 false,
                 true,
                 1,
                 1,
                 true,
                 "out/results.jsonl"},
        GoodCase{"ValuesAfterABlank",
                 {"--self-test", "--address", "378", "--report", "r.jsonl", "--loop=2"},
                 Mode::SelfTest,
                 false,
                 false,
                 true,
                 2,
                 1,
                 false,
                 "r.jsonl"},
        GoodCase{"ReportToStandardOutput",
                 {"--self-test", "--report=-"},
                 Mode::SelfTest,
                 false,
                 false,
                 false,
                 0,
                 kNone,
                 false,
                 "-"},
        GoodCase{"ReportToStandardOutputAfterABlank",
                 {"--report", "-", "--self-test"},
                 Mode::SelfTest,
                 false,
                 false,
                 false,
                 0,
                 kNone,
                 false,
                 "-"},
        GoodCase{"BareLoopBeforeAnOption",
                 {"--self-test", "--loop", "--quiet"},
                 Mode::SelfTest,
                 false,
                 false,
                 true,
                 0,
                 kNone,
                 true,
                 ""},
        GoodCase{"ReportWithEquals",
                 {"--self-test", "--report=a=b"},
                 Mode::SelfTest,
                 false,
                 false,
                 false,
                 0,
                 kNone,
                 false,
                 "a=b"},
        GoodCase{"DoubleDashEndsOptions",
                 {"/BW", "--", "--frobnicate", "/D"},
                 Mode::FullScreen,
                 true,
                 true,
                 false,
                 0,
                 kNone,
                 false,
                 ""}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

// A line that must be refused. The text in named is searched for anywhere in the error, so a case
// may give just the part that matters: the overflowing loop count looks for "--loop='9999" and
// leaves the rest of the digits out.
struct BadCase {
  const char* name;
  std::vector<const char*> args;
  const char* named;  // what the error line must name
};

// An overload for the second type of case; the compiler picks it by the parameter's type, and it
// must stay in BadCase's namespace for GoogleTest to find it.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name << ": ";
  PrintArguments(c.args, os);
  *os << " -> an error naming \"" << c.named << "\"";
}

// A fixture of its own, since TestWithParam is bound to one type of parameter and GoodCommandLine
// already carries GoodCase.
class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsOneLineNamingTheFault) {
  const BadCase& c = GetParam();
  std::string error;
  // EXPECT lets the checks of the message go on when a line is wrongly accepted. Nothing below
  // reads the result, so an unexpected value does no harm.
  EXPECT_FALSE(Parse(c.args, &error).has_value());
  EXPECT_NE(error.find(c.named), std::string::npos) << error;
  // Covers the end of the text as well: the parser must not close its message with a line end.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // Within this loop c is a byte of the message and hides the case of the same name. The cast
  // matters where char is signed: a byte from 0x80 up, as in UTF-8 text, would otherwise be
  // negative and fail the comparison with 0x20.
  for (const char c : error)
    EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a control byte reaches stderr: " << error;
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests for a prefix. The name may still occur later, as in "unknown option '-v'; qzcheck --help
  // lists the options".
  EXPECT_EQ(error.rfind("qzcheck:", 0), std::string::npos) << "main adds the program's name";
}

// The cases also fix which fault is reported and how. An unknown option is refused even beside
// "--help". Control bytes from the user come back as visible text, so byte 0x1B is expected as the
// four characters \x1B. Loop counts stop at 1000000000: 1000000001 is one too many, and
// 99999999999999999999 does not even fit in 64 bits. A count after a blank is refused with the
// spelling that works, "--loop=3".
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadCommandLine,
    ::testing::Values(
        BadCase{"Unknown", {"--frobnicate"}, "unknown option '--frobnicate'"},
        BadCase{"UnknownWithValue", {"--colour=red"}, "unknown option '--colour'"},
        BadCase{"UnknownBesideHelp", {"--help", "--hepl"}, "'--hepl'"}, BadCase{"CaseMatters", {"--HELP"}, "'--HELP'"},
        BadCase{"PrefixIsNoOption", {"--self"}, "'--self'"},
        BadCase{"BareDoubleDashPrefix", {"--=x"}, "unknown option '--'"},
        BadCase{"UnknownWithAnEscape", {"--a\x1B[2Jb"}, "unknown option '--a\\x1B[2Jb'"},
        BadCase{"HelpTakesNoValue", {"--help=yes"}, "--help takes no value"},
        BadCase{"QuietTakesNoValue", {"--self-test", "--quiet=1"}, "--quiet takes no value"},
        BadCase{"LoopZero", {"--self-test", "--loop=0"}, "--loop='0'"},
        BadCase{"LoopEmpty", {"--self-test", "--loop="}, "--loop=''"},
        BadCase{"LoopNegative", {"--self-test", "--loop=-1"}, "--loop='-1'"},
        BadCase{"LoopHex", {"--self-test", "--loop=0x10"}, "--loop='0x10'"},
        BadCase{"LoopTooLarge", {"--self-test", "--loop=1000000001"}, "--loop='1000000001'"},
        BadCase{"LoopOverflow", {"--self-test", "--loop=99999999999999999999"}, "--loop='9999"},
        BadCase{"LoopWithAnEscape", {"--self-test", "--loop=\x1B[2J"}, "--loop='\\x1B[2J'"},
        BadCase{"LoopCountAfterABlank", {"--self-test", "--loop", "3"}, "--loop=3"},
        BadCase{"AddressUnknown", {"--self-test", "--address=300"}, "--address='300'"},
        BadCase{"AddressUnknownAfterABlank", {"--self-test", "--address", "300"}, "--address='300'"},
        BadCase{"AddressNamesTheChoices", {"--self-test", "--address=LPT4"}, "LPT1, LPT2, LPT3"},
        BadCase{"AddressWithAnEscape", {"--self-test", "--address=\x1B]0;x\a"}, "--address='\\x1B]0;x\\x07'"},
        BadCase{"AddressEmpty", {"--self-test", "--address="}, "--address needs a value"},
        BadCase{"AddressWithoutValue", {"--self-test", "--address"}, "--address needs a value"},
        BadCase{"AddressBeforeAnOption", {"--self-test", "--address", "--quiet"}, "--address needs a value"},
        BadCase{"ReportWithoutFile", {"--self-test", "--report"}, "--report needs a value"},
        BadCase{"ReportEmpty", {"--report="}, "--report needs a value"},
        BadCase{"ReportToStandardOutputOnTheFullScreen", {"--report=-"}, "--report=- goes with --self-test"},
        BadCase{"LoopWithoutSelfTest", {"--loop"}, "--loop goes with --self-test"},
        BadCase{"QuietWithoutSelfTest", {"/D", "--quiet"}, "--quiet goes with --self-test"},
        BadCase{"AddressWithoutSelfTest", {"--address=378"}, "--address goes with --self-test"},
        BadCase{"ListPortsAndSelfTest", {"--list-ports", "--self-test"}, "--list-ports and --self-test"},
        BadCase{"ListPortsAndLoop", {"--list-ports", "--loop"}, "--loop goes with --self-test"},
        BadCase{"ListPortsAndReport", {"--list-ports", "--report=r"}, "--report"},
        BadCase{"OperandInTheSelfTest", {"--self-test", "now"}, "'now' means nothing to --self-test"},
        BadCase{"NumberInTheSelfTest", {"--self-test", "3"}, "'3' means nothing to --self-test"},
        BadCase{"ShortUnknownInTheSelfTest", {"--self-test", "-x"}, "unknown option '-x'"},
        BadCase{"ShortUnknown", {"-v"}, "unknown option '-v'; qzcheck --help lists the options"},
        BadCase{"ShortUnknownBesideADosOption", {"/BW", "-x"}, "unknown option '-x'"},
        BadCase{"DosOptionWithADash", {"-BW"}, "unknown option '-BW'"},
        BadCase{"ShortOptionsDoNotCombine", {"-hV"}, "unknown option '-hV'"},
        BadCase{"ShortUnknownWithAnEscape", {"-\x1B[2J"}, "unknown option '-\\x1B[2J'"},
        BadCase{"OperandInTheListOfPorts", {"--list-ports", "extra"}, "'extra' means nothing to --list-ports"},
        BadCase{"ReportTwice", {"--report=a", "--report=b"}, "option --report given twice"},
        BadCase{"ReportTwiceTheSame", {"--self-test", "--report", "a", "--report=a"}, "--report given twice"},
        BadCase{"AddressTwice", {"--self-test", "--address=378", "--address", "278"}, "--address given twice"},
        BadCase{"LoopTwice", {"--self-test", "--loop", "--loop=3"}, "--loop given twice"},
        BadCase{"LoopTwiceTheLastNotTaken", {"--self-test", "--loop=3", "--loop"}, "--loop given twice"},
        BadCase{"OperandAfterDoubleDash", {"--self-test", "--", "--quiet"}, "'--quiet' means nothing"},
        BadCase{"OperandWithAnEscape", {"--self-test", "a\x1B[2Jb"}, "'a\\x1B[2Jb'"},
        BadCase{"DosQuietInTheSelfTest", {"/d", "--self-test"}, "--quiet is its form for --self-test"},
        BadCase{"MonoInTheSelfTest", {"--self-test", "/BW"}, "/BW goes with --station or the full screen only"},
        BadCase{"ProbeAndSelfTest", {"--probe", "--self-test"}, "--self-test and --probe do not go together"},
        BadCase{"ProbeAndLoop", {"--probe", "--loop"}, "--loop goes with --self-test or --station, not with --probe"},
        BadCase{
            "ProbeAndQuiet", {"--probe", "--quiet"}, "--quiet goes with --self-test or --station, not with --probe"},
        BadCase{"ProbeAndStation", {"--probe", "--station=st"}, "--probe and --station do not go together"},
        BadCase{"ProbeTakesNoValue", {"--probe=yes"}, "--probe takes no value"},
        BadCase{"OperandWithTheProbe", {"--probe", "now"}, "'now' means nothing to --probe"},
        BadCase{"SummaryWithoutFiles", {"--summary"}, "--summary needs the report files"},
        BadCase{"SummaryWithOnlyTheEnd", {"--summary", "--"}, "--summary needs the report files"},
        BadCase{"SummaryTakesNoValue", {"--summary=r.jsonl"}, "--summary takes no value"},
        BadCase{"SummaryAndSelfTest", {"--summary", "r", "--self-test"}, "--summary takes report files"},
        BadCase{"SummaryAndReport", {"--summary", "r", "--report=s"}, "--summary takes report files"},
        BadCase{"SummaryAndListPorts", {"--list-ports", "--summary", "r"}, "--summary takes report"},
        BadCase{"SummaryAndQuiet", {"--summary", "r", "--quiet"}, "--summary takes report files"},
        BadCase{"KeepGoingWithoutLoop",
                {"--self-test", "--keep-going"},
                "--keep-going goes with --loop or --duration only"},
        BadCase{"KeepGoingWithoutSelfTest", {"--loop", "--keep-going"}, "goes with --self-test or --station"},
        BadCase{"KeepGoingAlone", {"--keep-going"}, "--keep-going goes with --self-test or --station"},
        BadCase{"DiagnoseWithoutSelfTest", {"--diagnose"}, "--diagnose goes with --self-test or --station"},
        BadCase{
            "DiagnoseWithLoop", {"--self-test", "--diagnose", "--loop=3"}, "--diagnose and --loop do not go together"},
        BadCase{"DiagnoseWithLoopInTheStation",
                {"--station=s", "--loop", "--diagnose"},
                "--diagnose and --loop do not go together"},
        BadCase{"DiagnoseTakesNoValue", {"--self-test", "--diagnose=yes"}, "--diagnose takes no value"},
        BadCase{"KeepGoingTakesNoValue", {"--self-test", "--loop", "--keep-going=yes"}, "--keep-going takes no value"},
        BadCase{"SummaryAndKeepGoing", {"--summary", "r", "--keep-going"}, "--summary takes report files"},
        BadCase{"FormatUnknown", {"--summary", "r", "--format=xml"}, "the summary's forms are text, csv and json"},
        BadCase{"FormatInCapitals", {"--summary", "r", "--format=CSV"}, "--format='CSV': the summary's forms"},
        BadCase{"SocketsUnknown",
                {"--summary", "r", "--html=p", "--sockets=some"},
                "--sockets='some': the page draws the sockets of the boxes that failed or all"},
        BadCase{"SocketsWithoutAPage", {"--summary", "r", "--sockets=all"}, "--sockets goes with --html only"},
        BadCase{"FormatWithoutSummary", {"--format=csv"}, "--format goes with --summary or --list-ports"},
        BadCase{"PortListAsCsv", {"--list-ports", "--format=csv"}, "--list-ports writes text or json"},
        BadCase{"PortListFormatUnknown", {"--list-ports", "--format=xml"}, "--format='xml'"},
        BadCase{"HtmlWithSelfTest", {"--self-test", "--html=p.html"}, "--html goes with --summary or --station"},
        BadCase{"PortWithTheStation", {"--station=st", "--port=sim"}, "--port goes with"},
        BadCase{"DurationAndDiagnose",
                {"--self-test", "--diagnose", "--duration=1h"},
                "--duration and --diagnose do not go together"},
        BadCase{"DurationWithTheStation", {"--station=st", "--duration=1h"}, "--duration goes with --self-test only"},
        BadCase{"HtmlWithoutItsFile", {"--summary", "r", "--html="}, "--html needs a value: --html=FILE"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// --label: 1 to 64 printable characters of UTF-8, with the self-test or the full screen.
struct LabelCase {
  // Forms the test's name, so it must be unique among the label cases and hold no blanks or
  // dashes.
  const char* name;
  std::vector<const char*> args;
  const char* label;  // what the line holds; null: refused, the error naming `refusal`
  // Null for an accepted line. It must be set whenever label is null, since the test then passes
  // it to std::string::find, which may not be given a null pointer.
  const char* refusal;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << c.name << ": ";
  PrintArguments(c.args, os);
  // Branches on the same field as the test, because one of the two pointers is null and a null
  // const char* must not be streamed.
  if (c.label != nullptr) {
    *os << " -> label \"" << c.label << "\"";
  } else {
    *os << " -> refused, naming \"" << c.refusal << "\"";
  }
}

class LabelCommandLine : public ::testing::TestWithParam<LabelCase> {};

// Runs both kinds of case through one body: label decides whether the line has to be accepted or
// refused, and the two halves share nothing but the parse.
TEST_P(LabelCommandLine, TakesPrintableTextOfOneToSixtyFourCharacters) {
  const LabelCase& c = GetParam();
  std::string error;
  const std::optional<CommandLine> line = Parse(c.args, &error);
  // The accepted branch returns early, so the null refusal of such a case is not reached.
  if (c.label != nullptr) {
    ASSERT_TRUE(line.has_value()) << error;
    EXPECT_EQ(line->settings.label, c.label);
    return;
  }
  EXPECT_FALSE(line.has_value());
  EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // The same rule as for BadCommandLine, wanted here above all because a refused label is quoted
  // back in the message. A tab in "a\tb" has to appear as \x09.
  for (const char ch : error) EXPECT_NE(static_cast<unsigned char>(ch) < 0x20, true) << "a control byte: " << error;
}

// The cases keep bare const char pointers, so these strings live at namespace scope: their c_str()
// must stay valid until the tests run, long after the list of cases has been built. Objects in one
// file are initialised in the order of their definitions, so these must stand before the strings
// made from them.
const std::string kSixtyFour(64, 'x');
// One character past the limit, the smallest length that must be refused.
const std::string kSixtyFive(65, 'x');
// 64 characters of two bytes each: the limit counts characters, not bytes.
const std::string kSixtyFourUmlauts = [] {
  // A loop, because the string constructor that repeats can repeat just one char, and this
  // character is two bytes long. The result is 128 bytes and 64 characters, which a limit on bytes
  // would refuse.
  std::string s;
  for (int i = 0; i < 64; ++i) s += "\xC3\xBC";
  return s;
}();
// Named for the same reason of lifetime: a temporary "--label=" + text would be gone by the time
// its c_str() is read.
const std::string kSixtyFourArg = "--label=" + kSixtyFour;
const std::string kSixtyFiveArg = "--label=" + kSixtyFive;
const std::string kSixtyFourUmlautsArg = "--label=" + kSixtyFourUmlauts;

// Some literals are split in two because a hex escape in C++ runs on through all the hex digits
// that follow: in "\xBC" "fplatz" the f would otherwise be part of the number, as would the 2400
// after "\xAE". The refused cases go beyond control bytes below 0x20. U+0085 (C2 85) and the marks
// that change the direction of text are valid UTF-8 yet not accepted, while C0 AF is an overlong
// form and E2 82 lacks its third byte.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelCommandLine,
    ::testing::Values(
        LabelCase{"SerialNumber", {"--self-test", "--label=SN-0042"}, "SN-0042", nullptr},
        LabelCase{"AfterABlank", {"--self-test", "--label", "station 3"}, "station 3", nullptr},
        LabelCase{"OnTheFullScreen", {"--label=bench-3", "--report=r.jsonl"}, "bench-3", nullptr},
        LabelCase{"Utf8",
                  {"--self-test",
                   "--label=Pr\xC3\xBC"
                   "fplatz 2"},
                  "Pr\xC3\xBC"
                  "fplatz 2",
                  nullptr},
        LabelCase{"SixtyFour", {"--self-test", kSixtyFourArg.c_str()}, kSixtyFour.c_str(), nullptr},
        LabelCase{"SixtyFourTwoByteCharacters",
                  {"--self-test", kSixtyFourUmlautsArg.c_str()},
                  kSixtyFourUmlauts.c_str(),
                  nullptr},
        LabelCase{"SixtyFive", {"--self-test", kSixtyFiveArg.c_str()}, nullptr, "1 to 64 printable"},
        LabelCase{"Empty", {"--self-test", "--label="}, nullptr, "--label needs a value: --label=TEXT"},
        LabelCase{"Tab", {"--self-test", "--label=a\tb"}, nullptr, "--label='a\\x09b'"},
        LabelCase{"Escape", {"--self-test", "--label=\x1B[2J"}, nullptr, "--label='\\x1B[2J'"},
        LabelCase{"Delete", {"--self-test", "--label=a\x7F"}, nullptr, "1 to 64 printable"},
        LabelCase{"C1Control", {"--self-test", "--label=a\xC2\x85"}, nullptr, "1 to 64 printable"},
        LabelCase{"RightToLeftOverride",
                  {"--self-test",
                   "--label=SN-\xE2\x80\xAE"
                   "2400"},
                  nullptr,
                  "'SN-\\xE2\\x80\\xAE2400'"},
        LabelCase{"LeftToRightEmbedding",
                  {"--self-test",
                   "--label=\xE2\x80\xAA"
                   "SN"},
                  nullptr,
                  "1 to 64 printable"},
        LabelCase{"PopDirectionalIsolate", {"--self-test", "--label=SN\xE2\x81\xA9"}, nullptr, "1 to 64 printable"},
        LabelCase{"NotUtf8", {"--self-test", "--label=\xFF"}, nullptr, "1 to 64 printable"},
        LabelCase{"Overlong", {"--self-test", "--label=\xC0\xAF"}, nullptr, "1 to 64 printable"},
        LabelCase{"CutShort", {"--self-test", "--label=a\xE2\x82"}, nullptr, "1 to 64 printable"},
        LabelCase{"WithListPorts", {"--list-ports", "--label=x"}, nullptr, "--label goes with --self-test"},
        LabelCase{"WithSummary", {"--summary", "r", "--label=x"}, nullptr, "--summary takes report files"}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// --port=SPEC: the forms of QZCHECK_PORT, judged by the backend table, with
// the self-test or the full screen.
struct PortCase {
  // Forms the test's name under the same rules as the other suites: unique, and without
  // punctuation.
  const char* name;
  std::vector<const char*> args;
  // Expected word for word as it was given, options included, so "sim:absent" is not cut down to
  // "sim".
  const char* port;  // what the line holds; null: refused, the error naming `refusal`
  // Null exactly when port is set; the refused branch hands it to find and needs real text there.
  const char* refusal;
};

void PrintTo(const PortCase& c, std::ostream* os) {
  *os << c.name << ": ";
  PrintArguments(c.args, os);
  // Picks the field that is set, as the test does, so that no null pointer is streamed.
  if (c.port != nullptr) {
    *os << " -> port \"" << c.port << "\"";
  } else {
    *os << " -> refused, naming \"" << c.refusal << "\"";
  }
}

class PortCommandLine : public ::testing::TestWithParam<PortCase> {};

// Checks both outcomes in one body, chosen by whether the case has a port. An accepted
// specification is compared as text and nothing here opens a port.
TEST_P(PortCommandLine, TakesTheFormsOfTheBackendTable) {
  const PortCase& c = GetParam();
  std::string error;
  const std::optional<CommandLine> line = Parse(c.args, &error);
  if (c.port != nullptr) {
    ASSERT_TRUE(line.has_value()) << error;
    // The port is optional in the parsed line, so wrapping the expected text demands that a port
    // is present as well as equal.
    EXPECT_EQ(line->port, std::optional<std::string>(c.port));
    return;
  }
  EXPECT_FALSE(line.has_value());
  EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  // The option and the environment variable take the same forms, so a message could easily carry
  // the wrong origin. A user who typed "--port=lpt" must read "--port='lpt'" and not the
  // variable's name.
  EXPECT_EQ(error.find("QZCHECK_PORT="), std::string::npos) << "the option is named, not the variable: " << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// "-P" takes its value from the next argument and is the same option as "--port": the case Twice
// gives one of each and expects the message to speak of "--port". The refused forms show that the
// part after the colon is judged while the line is parsed, not left until a port is opened.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortCommandLine,
    ::testing::Values(
        PortCase{"Simulator", {"--self-test", "--port=sim"}, "sim", nullptr},
        PortCase{"SimulatorWithOptions", {"--self-test", "--port=sim:absent"}, "sim:absent", nullptr},
        PortCase{"PpdevNode", {"--port=ppdev:/dev/parport1"}, "ppdev:/dev/parport1", nullptr},
        PortCase{"ShortFormAfterABlank", {"--self-test", "-P", "direct:0x378"}, "direct:0x378", nullptr},
        PortCase{"AfterABlank", {"--self-test", "--port", "ppdev"}, "ppdev", nullptr},
        PortCase{"NoSuchBackend", {"--self-test", "--port=lpt"}, nullptr, "--port='lpt' names no port backend"},
        PortCase{"BadSimulatorOption",
                 {"--self-test", "--port=sim:frobnicate"},
                 nullptr,
                 "--port='sim:frobnicate': unknown option 'frobnicate'"},
        PortCase{"BadDirectAddress", {"--self-test", "--port=direct:0x37A"}, nullptr, "--port='direct:0x37A'"},
        PortCase{"PpdevWithoutNode", {"--self-test", "--port=ppdev:"}, nullptr, "--port=ppdev: names no device"},
        PortCase{"Empty", {"--self-test", "--port="}, nullptr, "--port needs a value: --port=SPEC"},
        PortCase{"Twice", {"--self-test", "--port=sim", "-P", "sim"}, nullptr, "--port given twice"},
        PortCase{"WithListPorts", {"--list-ports", "--port=sim"}, nullptr, "--port goes with"},
        PortCase{"WithSummary", {"--summary", "r", "--port=sim"}, nullptr, "--summary takes report files"}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

// --duration=TIME: seconds, minutes or hours, at most 720 hours; the loop
// without --loop, beside --loop=N with both bounds.
struct DurationCase {
  // Forms the test's name; unique within the suite.
  const char* name;
  std::vector<const char*> args;
  // Zero can stand for a refusal because it is no valid time: "--duration=0s" is itself one of the
  // refused cases. Accepted times are given in seconds whatever the unit, so 45m is written as 45
  // * 60.
  uint64_t seconds;  // what the line holds; 0: refused, the error naming `refusal`
  // The count from "--loop=N" beside the time, 0 where none was given. Read for accepted cases
  // alone.
  uint32_t passes;
  const char* refusal;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
  *os << c.name << ": ";
  PrintArguments(c.args, os);
  // Goes by seconds, as the test does; refusal is null in the accepted cases.
  if (c.seconds != 0) {
    *os << " -> " << c.seconds << " s, passes " << c.passes;
  } else {
    *os << " -> refused, naming \"" << c.refusal << "\"";
  }
}

class DurationCommandLine : public ::testing::TestWithParam<DurationCase> {};

// Seconds decides which half runs. The accepted half also proves that a time on its own turns the
// self-test into a loop, and that a count beside it is kept whichever of the two comes first.
TEST_P(DurationCommandLine, TakesAWholeNumberOfSecondsMinutesOrHours) {
  const DurationCase& c = GetParam();
  std::string error;
  const std::optional<CommandLine> line = Parse(c.args, &error);
  if (c.seconds != 0) {
    ASSERT_TRUE(line.has_value()) << error;
    EXPECT_EQ(line->settings.durationSeconds, c.seconds);
    EXPECT_EQ(line->settings.mode, SelfTestMode::Loop) << "a time bounds a loop";
    // Both bounds are held side by side: {"--loop=500", "--duration=1h"} must give 500 passes and
    // 3600 seconds, neither replacing the other.
    EXPECT_EQ(line->settings.passes, c.passes);
    return;
  }
  EXPECT_FALSE(line.has_value());
  EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The shared tail of the message, without the quoted value before it. It is used where the rule as
// a whole matters more than the echo, as for a missing unit.
constexpr const char* kBadTime = "a time is a whole number and s, m or h (90s, 45m, 8h), from 1s to 720h";

// The limit is 720 * 3600 = 2592000 seconds, tested from both sides in hours (720h, 721h) and in
// seconds (2592000s, 2592001s). Two cases overflow in different places. The first number does not
// fit in 64 bits at all. The second, 5124095576030432, does fit, but times 3600 it passes 2^64 and
// would wrap to 3584 seconds, a time within the range, so the number has to be checked before it
// is multiplied.
INSTANTIATE_TEST_SUITE_P(
    Durations, DurationCommandLine,
    ::testing::Values(
        DurationCase{"Seconds", {"--self-test", "--duration=90s"}, 90, 0, nullptr},
        DurationCase{"Minutes", {"--self-test", "--duration=45m"}, 45 * 60, 0, nullptr},
        DurationCase{"Hours", {"--self-test", "--duration", "8h"}, 8 * 3600, 0, nullptr},
        DurationCase{"Longest", {"--self-test", "--duration=720h"}, 720 * 3600, 0, nullptr},
        DurationCase{"LongestInSeconds", {"--self-test", "--duration=2592000s"}, 2592000, 0, nullptr},
        DurationCase{"BesideTheLoop", {"--self-test", "--loop=500", "--duration=1h"}, 3600, 500, nullptr},
        DurationCase{"BeforeTheLoop", {"--self-test", "--duration=1h", "--loop=500"}, 3600, 500, nullptr},
        DurationCase{"BesideABareLoop", {"--self-test", "--duration=1s", "--loop"}, 1, 0, nullptr},
        DurationCase{"KeepingGoing", {"--self-test", "--duration=2h", "--keep-going"}, 7200, 0, nullptr},
        DurationCase{"Zero", {"--self-test", "--duration=0s"}, 0, 0, "--duration='0s': a time"},
        DurationCase{"NoUnit", {"--self-test", "--duration=90"}, 0, 0, kBadTime},
        DurationCase{"UnitAlone", {"--self-test", "--duration=h"}, 0, 0, "--duration='h'"},
        DurationCase{"UnknownUnit", {"--self-test", "--duration=2d"}, 0, 0, "--duration='2d'"},
        DurationCase{"UnitInCapitals", {"--self-test", "--duration=90S"}, 0, 0, "--duration='90S'"},
        DurationCase{"Fraction", {"--self-test", "--duration=1.5h"}, 0, 0, "--duration='1.5h'"},
        DurationCase{"Negative", {"--self-test", "--duration=-5m"}, 0, 0, "--duration='-5m'"},
        DurationCase{"TwoUnits", {"--self-test", "--duration=1h30m"}, 0, 0, "--duration='1h30m'"},
        DurationCase{"Blank", {"--self-test", "--duration=90 s"}, 0, 0, "--duration='90 s'"},
        DurationCase{"TooLong", {"--self-test", "--duration=721h"}, 0, 0, "--duration='721h'"},
        DurationCase{"TooLongInSeconds", {"--self-test", "--duration=2592001s"}, 0, 0, "--duration='2592001s'"},
        DurationCase{"Overflow", {"--self-test", "--duration=99999999999999999999h"}, 0, 0, kBadTime},
        DurationCase{"OverflowOfTheUnit", {"--self-test", "--duration=5124095576030432h"}, 0, 0, kBadTime},
        DurationCase{"WithAnEscape", {"--self-test", "--duration=\x1B[2Jh"}, 0, 0, "--duration='\\x1B[2Jh'"},
        DurationCase{"Empty", {"--self-test", "--duration="}, 0, 0, "--duration needs a value: --duration=TIME"},
        DurationCase{"Twice", {"--self-test", "--duration=1h", "--duration=2h"}, 0, 0, "--duration given twice"},
        DurationCase{"WithoutSelfTest", {"--duration=1h"}, 0, 0, "--duration goes with --self-test only"},
        DurationCase{"WithTheProbe", {"--probe", "--duration=1h"}, 0, 0, "--duration goes with --self-test only"}),
    [](const ::testing::TestParamInfo<DurationCase>& info) { return std::string(info.param.name); });

// --meta=KEY=VALUE: as often as there are keys, each once, the value taken
// as --label's text is.
struct MetaCase {
  // Forms the test's name; unique within the suite.
  const char* name;
  std::vector<const char*> args;
  std::map<std::string, std::string> meta;  // what the line holds; empty: refused, the error naming `refusal`
  // Null marks an accepted line. Both the test and PrintTo go by this field and not by whether the
  // map is empty.
  const char* refusal;
};

void PrintTo(const MetaCase& c, std::ostream* os) {
  *os << c.name << ": ";
  PrintArguments(c.args, os);
  // An accepted case shows its map through GoogleTest's own printer for containers, a refused one
  // the text its error must hold.
  if (c.refusal == nullptr) {
    *os << " -> meta " << ::testing::PrintToString(c.meta);
  } else {
    *os << " -> refused, naming \"" << c.refusal << "\"";
  }
}

class MetaCommandLine : public ::testing::TestWithParam<MetaCase> {};

// Like the label test, but with the choice made by refusal, since a map has no null to mark a
// refused line.
TEST_P(MetaCommandLine, TakesKeysOnceAndValuesAsLabels) {
  const MetaCase& c = GetParam();
  std::string error;
  const std::optional<CommandLine> line = Parse(c.args, &error);
  if (c.refusal == nullptr) {
    ASSERT_TRUE(line.has_value()) << error;
    // Compares whole maps, so a key too many fails as well as a missing or altered one. The order
    // of the options on the line does not count, as a map keeps its keys sorted.
    EXPECT_EQ(line->settings.meta, c.meta);
    return;
  }
  EXPECT_FALSE(line.has_value());
  EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  for (const char ch : error) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "a control byte: " << error;
}

// The limits sit on the parts, not on the argument: 64 characters for the value and 32 for the
// key, each tried at the limit and one above it. The strings have names so that their c_str()
// outlives the list of cases.
const std::string kMetaSixtyFour = "--meta=serial=" + kSixtyFour;
const std::string kMetaSixtyFive = "--meta=serial=" + kSixtyFive;
const std::string kMetaLongKey = "--meta=" + std::string(33, 'k') + "=v";
const std::string kMetaLongestKey = "--meta=" + std::string(32, 'k') + "=v";

// The first '=' after the option's own ends the key and the rest is value: "--meta=note=a=b" gives
// the key note and the value "a=b", and "--meta==Ann" has an empty key and is refused. A key given
// again is refused even with the same value, so neither the first nor the last one silently wins.
INSTANTIATE_TEST_SUITE_P(
    Meta, MetaCommandLine,
    ::testing::Values(
        MetaCase{"One", {"--self-test", "--meta=operator=Ann"}, {{"operator", "Ann"}}, nullptr},
        MetaCase{"Several",
                 {"--self-test", "--meta=operator=Ann", "--meta", "work_order=WO-17", "--meta=adapter-serial=A 3"},
                 {{"operator", "Ann"}, {"work_order", "WO-17"}, {"adapter-serial", "A 3"}},
                 nullptr},
        MetaCase{"ValueWithEquals", {"--self-test", "--meta=note=a=b"}, {{"note", "a=b"}}, nullptr},
        MetaCase{"Utf8Value", {"--meta=operator=J\xC3\xBCrgen"}, {{"operator", "J\xC3\xBCrgen"}}, nullptr},
        MetaCase{"WithTheProbe", {"--probe", "--meta=bay=3"}, {{"bay", "3"}}, nullptr},
        MetaCase{"SixtyFourCharacters", {"--self-test", kMetaSixtyFour.c_str()}, {{"serial", kSixtyFour}}, nullptr},
        MetaCase{"LongestKey", {"--self-test", kMetaLongestKey.c_str()}, {{std::string(32, 'k'), "v"}}, nullptr},
        MetaCase{"NoEquals", {"--self-test", "--meta=operator"}, {}, "--meta='operator': give KEY=VALUE"},
        MetaCase{"EmptyKey", {"--self-test", "--meta==Ann"}, {}, "give KEY=VALUE"},
        MetaCase{"KeyWithABlank", {"--self-test", "--meta=work order=17"}, {}, "--meta='work order=17'"},
        MetaCase{"KeyWithADot", {"--self-test", "--meta=a.b=1"}, {}, "letters, digits, '_' and '-'"},
        MetaCase{"KeyTooLong", {"--self-test", kMetaLongKey.c_str()}, {}, "the key 1 to 32"},
        MetaCase{"EmptyValue", {"--self-test", "--meta=operator="}, {}, "--meta='operator=': a value is 1 to 64"},
        MetaCase{"ValueTooLong", {"--self-test", kMetaSixtyFive.c_str()}, {}, "a value is 1 to 64 printable"},
        MetaCase{"ValueWithAnEscape", {"--self-test", "--meta=op=\x1B[2J"}, {}, "--meta='op=\\x1B[2J'"},
        MetaCase{"ValueNotUtf8", {"--self-test", "--meta=op=\xFF"}, {}, "a value is 1 to 64 printable"},
        MetaCase{"KeyTwice", {"--self-test", "--meta=op=Ann", "--meta=op=Bob"}, {}, "--meta key 'op' given twice"},
        MetaCase{"SameTwice", {"--self-test", "--meta=op=Ann", "--meta=op=Ann"}, {}, "given twice"},
        MetaCase{"Empty", {"--self-test", "--meta="}, {}, "--meta needs a value: --meta=KEY=VALUE"},
        MetaCase{"WithSummary", {"--summary", "r", "--meta=op=Ann"}, {}, "--summary takes report files"},
        MetaCase{"WithListPorts", {"--list-ports", "--meta=op=Ann"}, {}, "--meta goes with"}),
    [](const ::testing::TestParamInfo<MetaCase>& info) { return std::string(info.param.name); });

struct SummaryCase {
  // The last three parameters have defaults that stand for a plain summary (text, no page, not all
  // the sockets), so that most cases need to name just the arguments, the mode and the files.
  SummaryCase(const char* n, std::vector<const char*> a, Mode m, std::vector<std::string> f,
              SummaryFormat form = SummaryFormat::Text, std::string p = "", bool all = false)
      : name(n), args(std::move(a)), mode(m), files(std::move(f)), format(form), page(std::move(p)), allSockets(all) {}
  const char* name;
  std::vector<const char*> args;
  Mode mode;
  // The files in the order of the command line. The comparison is between vectors, so a changed
  // order fails too.
  std::vector<std::string> files;
  SummaryFormat format;
  // The file of "--html", empty when no page was asked for.
  std::string page;
  // True for "--sockets=all". "--sockets failed" gives false, the same as leaving the option out.
  bool allSockets;
};

// Leaves out the format, the page and the sockets; when one of those differs, the failed EXPECT_EQ
// prints both values itself.
void PrintTo(const SummaryCase& c, std::ostream* os) {
  *os << c.name << ": ";
  PrintArguments(c.args, os);
  *os << " -> mode " << static_cast<int>(c.mode) << ", files " << ::testing::PrintToString(c.files);
}

class SummaryCommandLine : public ::testing::TestWithParam<SummaryCase> {};

// These cases are all accepted; the refused uses of the summary's options stand with
// BadCommandLine. The last three checks run for modes other than the summary too, where the
// defaults must still be in place.
TEST_P(SummaryCommandLine, TakesEveryOtherArgumentAsAReport) {
  const SummaryCase& c = GetParam();
  std::string error;
  const std::optional<CommandLine> line = Parse(c.args, &error);
  ASSERT_TRUE(line.has_value()) << error;
  EXPECT_EQ(line->mode, c.mode);
  EXPECT_EQ(line->summaryFiles, c.files);
  EXPECT_EQ(line->summaryFormat, c.format);
  EXPECT_EQ(line->summaryPage, c.page);
  EXPECT_EQ(line->summaryAllSockets, c.allSockets);
}

// In this mode an operand is a file wherever it stands, so {"a", "--summary", "b"} gives a and b,
// and "/BW" is a name and not a display option. The first "--" ends the options and is dropped, a
// second one is a file like any other: {"x", "--", "--odd", "--", "y"} gives x, --odd, -- and y.
// With "--help", or without "--summary", the list stays empty although an operand was given.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SummaryCommandLine,
    ::testing::Values(
        SummaryCase{"OneFile", {"--summary", "results.jsonl"}, Mode::Summary, {"results.jsonl"}},
        SummaryCase{"FilesOnBothSides", {"a", "--summary", "b"}, Mode::Summary, {"a", "b"}},
        SummaryCase{"StandardInput", {"--summary", "-"}, Mode::Summary, {"-"}},
        SummaryCase{"DosLookingNames", {"--summary", "/BW", "/d"}, Mode::Summary, {"/BW", "/d"}},
        SummaryCase{"AfterTheEndOfOptions",
                    {"--summary", "x", "--", "--odd", "--", "y"},
                    Mode::Summary,
                    {"x", "--odd", "--", "y"}},
        SummaryCase{"HelpWins", {"--summary", "r", "--help"}, Mode::Help, {}},
        SummaryCase{"Csv", {"--summary", "--format=csv", "r"}, Mode::Summary, {"r"}, SummaryFormat::Csv},
        SummaryCase{
            "JsonAsTheNextArgument", {"--summary", "--format", "json", "r"}, Mode::Summary, {"r"}, SummaryFormat::Json},
        SummaryCase{"TextAndAPage",
                    {"--summary", "a", "--html=line.html", "--format=text", "b"},
                    Mode::Summary,
                    {"a", "b"},
                    SummaryFormat::Text,
                    "line.html"},
        SummaryCase{"EverySocket",
                    {"--summary", "a", "--html=line.html", "--sockets=all"},
                    Mode::Summary,
                    {"a"},
                    SummaryFormat::Text,
                    "line.html",
                    true},
        SummaryCase{"TheSocketsOfTheBoxesThatFailed",
                    {"--summary", "a", "--html", "line.html", "--sockets", "failed"},
                    Mode::Summary,
                    {"a"},
                    SummaryFormat::Text,
                    "line.html"},
        SummaryCase{"NoSummaryNoFiles", {"/BW", "r"}, Mode::FullScreen, {}}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, ArgumentZeroIsNeverALongOption) {
  const char* args[] = {"--help"};
  std::string error;
  // Calls the parser directly, because Parse would put the program's name in front and push
  // "--help" to position 1, where it is an option.
  const std::optional<CommandLine> line = ParseCommandLine(1, args, &error);
  ASSERT_TRUE(line.has_value()) << error;
  EXPECT_EQ(line->mode, Mode::FullScreen);
}

// The DOS options are looked for from argument zero on, unlike the dash options. As a later
// argument "/BW" is refused beside "--self-test" (MonoInTheSelfTest), but in place zero it sets
// the display and the line is still accepted.
TEST(CommandLine, DosOptionsVisitArgumentZeroToo) {
  const char* args[] = {"/bw", "--self-test"};
  // Also shows that a caller who does not want the message may pass null for error, at least for a
  // line that is accepted.
  const std::optional<CommandLine> line = ParseCommandLine(2, args, nullptr);
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->settings.MonoDisplay);
  EXPECT_FALSE(line->settings.QuietFailure);
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  EXPECT_EQ(VersionText(), std::string("qzcheck ") + QZ_PROJECT_VERSION + "\n");
  // regex_match has to match the whole text, so this fixes the shape as three numbers and one line
  // end with nothing after it. The line above proves the number itself.
  EXPECT_TRUE(std::regex_match(VersionText(), std::regex("qzcheck [0-9]+\\.[0-9]+\\.[0-9]+\n")));
}

// Walks the option table in one direction, from the options to the help.
// EveryOptionInTheHelpIsTaken goes the other way, and the two together keep the list and the text
// in step.
TEST(CommandLine, HelpNamesEveryOptionVariableAndExitStatus) {
  const std::string help = HelpText();
  // An empty list would let the loop below pass without having checked anything.
  ASSERT_FALSE(LongOptionNames().empty());
  for (const std::string& option : LongOptionNames()) {
    const std::string shortName = ShortOptionFor(option);
    // Builds the start of the entry as the help sets it: with the short form "-h" the text sought
    // is a line end, two blanks and "-h, --help"; without one the long name follows the blanks at
    // once. The line end keeps a mention in running text from counting as the entry.
    const std::string line = "\n  " + (shortName.empty() ? "" : shortName + ", ") + option;
    EXPECT_NE(help.find(line), std::string::npos) << option << " is not described";
  }
  // The blank after the name keeps "/D" from being found as the start of some longer word.
  for (const char* dos : {"/BW", "/D"}) EXPECT_NE(help.find(std::string("  ") + dos + " "), std::string::npos);
  for (const char* var : {"QZCHECK_PORT", "QZCHECK_TRACE", "COMSPEC", "SHELL", "PROMPT", "NO_COLOR", "TERM"}) {
    EXPECT_NE(help.find(std::string("  ") + var), std::string::npos) << var;
  }
  // The line end and the two blanks tie each number to the start of an entry; a bare "1" would be
  // found almost anywhere in the help.
  for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  128+N "}) {
    EXPECT_NE(help.find(status), std::string::npos) << "exit status" << status;
  }
  EXPECT_NE(help.find("qzcheck --self-test --report=results.jsonl"), std::string::npos);
  EXPECT_NE(help.find("QZCHECK_PORT=sim qzcheck"), std::string::npos);
  for (const char* mode :
       {"Usage: qzcheck [/BW] [/D]", "qzcheck --self-test [--loop[=N]]", "qzcheck --summary [--format="}) {
    EXPECT_NE(help.find(mode), std::string::npos) << mode;
  }
}

// The parser cannot judge "--keep-going" when it meets it, since the loop it depends on may come
// later on the line. The three orders here must give the same settings.
TEST(CommandLine, KeepGoingGoesWithALoopInEitherOrder) {
  const std::vector<std::vector<const char*>> cases = {
      {"--self-test", "--loop=500", "--keep-going"},
      {"--keep-going", "--self-test", "--loop=500"},
      {"--self-test", "--keep-going", "--loop=500", "--quiet"},
  };
  for (const auto& args : cases) {
    std::string error;
    const std::optional<CommandLine> line = Parse(args, &error);
    ASSERT_TRUE(line.has_value()) << error;
    EXPECT_EQ(line->mode, Mode::SelfTest);
    EXPECT_TRUE(line->settings.keepGoing);
    EXPECT_EQ(line->settings.mode, SelfTestMode::Loop);
    EXPECT_EQ(line->settings.passes, 500u);
  }
  std::string error;
  // A loop without a count is enough for "--keep-going"; no number has to be given.
  const std::optional<CommandLine> bare = Parse({"--self-test", "--loop", "--keep-going"}, &error);
  ASSERT_TRUE(bare.has_value()) << error;
  EXPECT_TRUE(bare->settings.keepGoing);
  EXPECT_EQ(bare->settings.passes, 0u) << "until a signal";
  // The counterpart: a loop alone must leave keepGoing off, or the checks above would also pass
  // with a setting that is simply on.
  const std::optional<CommandLine> without = Parse({"--self-test", "--loop=3"}, &error);
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(without->settings.keepGoing);
}

// Each option line of the help ("  --name ...") must be an option the parser
// knows, so that the help never offers one that is refused.
TEST(CommandLine, EveryOptionInTheHelpIsTaken) {
  // Kept in a variable because the regex iterator below holds positions within this string;
  // iterating over a temporary would leave them dangling.
  const std::string help = HelpText();
  // Group 1 is the short form, if there is one, and group 2 the long name. From "  -h, --help"
  // come "-h" and "--help". Exactly two blanks must follow the line end, so text indented further
  // does not count as an entry.
  const std::regex optionLine("\n  (?:(-[A-Za-z]), )?(--[a-z-]+)");
  int seen = 0;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), optionLine); it != std::sregex_iterator(); ++it) {
    const std::string option = (*it)[2];
    const auto& known = LongOptionNames();
    EXPECT_NE(std::find(known.begin(), known.end(), option), known.end()) << option;
    // A group that took no part in the match gives an empty string, which is also what
    // ShortOptionFor has to return for an option without a short form.
    EXPECT_EQ((*it)[1].str(), ShortOptionFor(option)) << option;
    ++seen;
  }
  // Guards against a change of layout after which the pattern finds nothing and the loop passes
  // idle. It asks for at least as many and not the same number, because a row of the table may
  // have several help entries.
  EXPECT_GE(seen, static_cast<int>(LongOptionNames().size()));
}

// The table's cases: each option checked against the modes its row gives.
std::string CaseName(std::string_view optionName) {
  std::string name;
  // Starts true so that the first letter is a capital. Characters other than letters and digits
  // are dropped and make the next one a capital: "--self-test" becomes "SelfTest" and "/BW"
  // becomes "BW", names that GoogleTest accepts.
  bool upper = true;
  for (const char c : optionName) {
    // The cast is needed because isalnum, like toupper, is undefined for negative values other
    // than EOF, which a signed char can hold.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

}  // namespace

// Stands between the two unnamed namespaces on purpose: argument-dependent lookup for OptionRow
// does not search an unnamed namespace, so inside one GoogleTest would not find it.
void PrintTo(const OptionRow& row, std::ostream* os) { *os << "the option " << row.name; }

namespace {

// The modes a command line may ask for, and the arguments that ask for each:
// the full screen by none, the others by the option whose row selects them
// (but --help and --version, which take every option).
std::vector<std::pair<Mode, std::vector<std::string>>> AskedModes() {
  // The full screen comes first with an empty list; code that reads the first argument of an entry
  // has to check for that.
  std::vector<std::pair<Mode, std::vector<std::string>>> modes = {{Mode::FullScreen, {}}};
  for (const OptionRow& o : ProgramOptions()) {
    // Passes over rows that select no mode, and over those that select one but have no mode bits,
    // which by the comment above are "--help" and "--version".
    if (!o.selects || o.modes == 0) continue;
    // A mode whose option takes a value is asked for with one.
    const std::string ask = o.value == OptionValue::Required ? std::string(o.name) + "=x" : std::string(o.name);
    modes.push_back({*o.selects, {ask}});
  }
  return modes;
}

// The pointers refer to the strings of the caller's vector, which outlives the call, so nothing is
// copied but the addresses.
std::optional<CommandLine> ParseStrings(const std::vector<std::string>& args, std::string* error) {
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  return Parse(argv, error);
}

// The line parsed as it is, else with a report file before it, which the
// summary needs.
std::optional<CommandLine> Taken(std::vector<std::string> args, std::string* error) {
  // The plain line goes first, so a mode that wants no operand is judged without one. The second
  // try cannot hide a refusal in the self-test, which refuses the added operand too, and in the
  // full screen the operand is passed over.
  if (std::optional<CommandLine> line = ParseStrings(args, error)) return line;
  // In front, where no option stands before it that could take it for its value.
  args.insert(args.begin(), "r");
  return ParseStrings(args, error);
}

// Declared ahead because Needed and Given call each other. The recursion ends as long as the needs
// in the table form no circle: two rows that need each other would call without end.
std::string Given(const OptionRow& o);

// The option a row needs, as given: with a value when it takes one.
std::string Needed(const OptionRow& o) {
  for (const OptionRow& n : ProgramOptions()) {
    // The needed option comes complete with a value of its own: for a row that needs "--html" this
    // gives "--html=x" and not the bare name, which would be refused.
    if (n.name == o.needs) return Given(n);
  }
  // Reached when the name is no row of the table, the empty name included.
  // NamesOnlyOptionsOfTheTable reports a wrong name there.
  return std::string(o.needs);
}

// The option as given with a value that it takes in a mode it goes with
// (tried from a few that the options take), alone when it takes none.
std::string Given(const OptionRow& o) {
  if (o.value == OptionValue::None) return std::string(o.name);
  // The first value taken in some mode of the row is used for all its modes, so the order matters.
  // "--format" has to settle on json, since the summary takes csv but "--list-ports" refuses it.
  // "--duration" falls through to 90s and "--meta" to k=v. A new option whose values look like
  // none of these needs one added here.
  for (const char* value : {"x", "378", "json", "csv", "3", "sim", "90s", "k=v", "all"}) {
    std::string arg = std::string(o.name) + "=" + value;
    for (const auto& [mode, ask] : AskedModes()) {
      // A fresh copy for each try, so that arguments from a failed one do not pile up.
      std::vector<std::string> args = ask;
      if (!o.needs.empty()) args.emplace_back(Needed(o));
      args.push_back(arg);
      std::string error;
      // The mode bit is tested first, which saves a parse in modes the row does not name and keeps
      // an unexpected success there from choosing the value.
      if ((o.modes & ModeBit(mode)) != 0 && Taken(args, &error)) return arg;
    }
  }
  // No value fitted. The odd "=?" then shows up in the message of the test that uses the argument
  // and points to the list above.
  return std::string(o.name) + "=?";
}

// The rows of the table that `keep` keeps.
std::vector<OptionRow> Rows(bool (*keep)(const OptionRow&)) {
  // The rows are copied, so the result does not depend on the table's container. The filter is a
  // plain function pointer, which a lambda without captures converts to.
  std::vector<OptionRow> rows;
  for (const OptionRow& o : ProgramOptions()) {
    if (keep(o)) rows.push_back(o);
  }
  return rows;
}

// One name generator for all four instantiations over the table; the option's own name will not
// do, as GoogleTest does not accept dashes or slashes.
std::string RowName(const ::testing::TestParamInfo<OptionRow>& info) { return CaseName(info.param.name); }

// Four types for one kind of parameter, because a TEST_P runs for every value its fixture is
// instantiated with. Each test thus gets the rows it applies to instead of skipping the others.
class OptionRows : public ::testing::TestWithParam<OptionRow> {};
class LongOptionRows : public ::testing::TestWithParam<OptionRow> {};
class ModeOptionRows : public ::testing::TestWithParam<OptionRow> {};
class DosOptionRows : public ::testing::TestWithParam<OptionRow> {};

// In each mode its row gives, the option is taken (with what it needs, and
// a report file for the summary); in every other mode it is refused, the line
// naming the option or the mode.
TEST_P(ModeOptionRows, IsTakenInItsModesAndRefusedInTheOthers) {
  const OptionRow& o = GetParam();
  // Found once and used in all modes, the ones that must refuse it included. There the value is
  // known to be good, so the refusal comes from the mode.
  const std::string given = Given(o);
  for (const auto& [mode, ask] : AskedModes()) {
    std::vector<std::string> args = ask;
    std::string error;
    if ((o.modes & ModeBit(mode)) != 0) {
      // Put in ahead of the option itself, so that a missing companion is not the reason for a
      // refusal.
      if (!o.needs.empty()) args.emplace_back(Needed(o));
      args.push_back(given);
      const std::optional<CommandLine> line = Taken(args, &error);
      ASSERT_TRUE(line.has_value()) << given << " in mode " << static_cast<int>(mode) << ": " << error;
      // An option that selects no mode must not change the one that was asked for.
      EXPECT_EQ(line->mode, mode) << given;
    } else {
      // The report file is added from the start here, so that the summary cannot refuse the line
      // merely for having no files. In the other modes the extra operand means that the misplaced
      // option has to be reported ahead of it for the check below to hold.
      args.insert(args.begin(), "r");
      args.push_back(given);
      EXPECT_FALSE(ParseStrings(args, &error).has_value()) << given << " in mode " << static_cast<int>(mode);
      // Either the message names the option, or it begins with the option of the mode, as in
      // "--summary takes report files". The full screen is asked for by no argument, so the test
      // for an empty list must come before ask[0] is read.
      const bool named = error.find(o.name) != std::string::npos || (!ask.empty() && error.rfind(ask[0], 0) == 0);
      EXPECT_TRUE(named) << error;
    }
  }
}

TEST_P(LongOptionRows, RefusesAValueItDoesNotTakeAndASecondOne) {
  const OptionRow& o = GetParam();
  std::string error;
  const std::string name(o.name);
  // For an option without a value the rest does not apply: there is no value to repeat or to leave
  // out.
  if (o.value == OptionValue::None) {
    EXPECT_FALSE(ParseStrings({name + "=1"}, &error).has_value());
    EXPECT_EQ(error, "option " + name + " takes no value");
    return;
  }
  const std::string given = Given(o);
  // No mode is asked for on this line, so many of these options would be refused for that alone.
  // The exact text expected below means that a repeated option is reported before the question of
  // whether it fits the mode.
  EXPECT_FALSE(ParseStrings({given, given}, &error).has_value());
  if (o.repeatable) {
    // Given again it adds a value; the same one again is refused by its own words.
    EXPECT_NE(error.find("given twice"), std::string::npos) << error;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  } else {
    EXPECT_EQ(error, "option " + name + " given twice; give it once");
  }
  // Optional values are left out, since an option such as "--loop" may stand bare. For a required
  // one the message ends with the form to use, as in "--port=SPEC".
  if (o.value == OptionValue::Required) {
    EXPECT_FALSE(ParseStrings({name}, &error).has_value());
    EXPECT_EQ(error, "option " + name + " needs a value: " + name + "=" + std::string(o.valueName));
  }
}

// A DOS option is the full screen's: in any letter case there, and refused as
// what it is by a mode that does not take it.
TEST_P(DosOptionRows, GoesWithItsModesInAnyCase) {
  const OptionRow& o = GetParam();
  // The table holds the names in capitals; the lower-case form, "/bw" for "/BW", is what gets
  // parsed, while the error is expected to use the table's spelling.
  std::string lower(o.name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [mode, ask] : AskedModes()) {
    std::vector<std::string> args = ask;
    // No report file is added, unlike in the tests above: for the summary this word is itself the
    // file.
    args.push_back(lower);
    std::string error;
    const std::optional<CommandLine> line = ParseStrings(args, &error);
    if ((o.modes & ModeBit(mode)) != 0) {
      EXPECT_TRUE(line.has_value()) << lower << ": " << error;
    } else if (!line) {
      EXPECT_EQ(error.rfind(std::string(o.name) + " goes with", 0), 0u) << error;
    } else {
      // Accepted outside its modes, the word can have been taken as a file name and nothing else.
      // Any further mode that lets it pass fails here.
      EXPECT_EQ(line->mode, Mode::Summary) << lower << " is a file to the summary, and nothing else takes it";
    }
  }
}

// Each line of an entry's text fits the column of --help, and the entry
// stands in --help as the row gives it.
TEST_P(OptionRows, HelpEntriesFitTheColumnAndStandInTheHelp) {
  const OptionRow& o = GetParam();
  // Without entries the loop below would check nothing and the test would pass.
  ASSERT_FALSE(o.help.empty()) << o.name << " has no --help entry";
  const std::string help = HelpText();
  for (const OptionHelp& entry : o.help) {
    std::string_view text = entry.text;
    // Cuts the text at its line ends. For "ab\ncd" the pieces are 0 to 2 and 3 to 5, and then at
    // is 6 and the loop ends. The min turns "not found" into the end of the text, and the last
    // piece always moves at past the size, which stops the loop.
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      EXPECT_LE(end - at, kHelpTextWidth) << o.name << ": " << text.substr(at, end - at);
      at = end + 1;
    }
    // An entry may show something other than the bare option; when it gives nothing of its own,
    // the option's name has to be in the help.
    const std::string shown = entry.shown.empty() ? std::string(o.name) : std::string(entry.shown);
    // A text without a line end gives npos here, and substr then returns all of it. Further lines
    // of the entry are checked for width but not searched for.
    const std::string first(text.substr(0, text.find('\n')));
    EXPECT_NE(help.find(first), std::string::npos) << o.name << ": " << first;
    EXPECT_NE(help.find(shown), std::string::npos) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OptionRows, ::testing::ValuesIn(ProgramOptions()), RowName);
INSTANTIATE_TEST_SUITE_P(Table, LongOptionRows, ::testing::ValuesIn(Rows([](const OptionRow& o) { return !o.dos(); })),
                         RowName);
// Rows that select a mode are left out: the test puts its option beside the one that asks for each
// mode, and two of those would clash.
INSTANTIATE_TEST_SUITE_P(Table, ModeOptionRows,
                         ::testing::ValuesIn(Rows([](const OptionRow& o) { return !o.dos() && !o.selects; })), RowName);
INSTANTIATE_TEST_SUITE_P(Table, DosOptionRows, ::testing::ValuesIn(Rows([](const OptionRow& o) { return o.dos(); })),
                         RowName);

// What a row names of another row (the option it needs, the one it does not
// go with, its form in another mode) is an option of the table.
TEST(OptionTable, NamesOnlyOptionsOfTheTable) {
  // Looks a name up among all rows, long and DOS options alike, since formElsewhere may lead from
  // one kind to the other.
  auto known = [](std::string_view name) {
    for (const OptionRow& o : ProgramOptions()) {
      if (o.name == name) return true;
    }
    return false;
  };
  for (const OptionRow& o : ProgramOptions()) {
    for (std::string_view other : {o.needs, o.needsOr, o.conflicts, o.formElsewhere}) {
      // An empty name means that the row has no such relation.
      EXPECT_TRUE(other.empty() || known(other)) << o.name << " names " << other;
    }
    // A needed option and the reason for it come together or not at all; either one alone would
    // leave a refusal without its object or its explanation.
    EXPECT_EQ(o.needs.empty(), o.needsWhy.empty()) << o.name;
    // The name of the value is printed in the "needs a value" message, so a row that takes one
    // must have it, and a row that takes none must not.
    EXPECT_EQ(o.value == OptionValue::None, o.valueName.empty()) << o.name;
  }
}

// The usage lines: each option in the line of each mode it goes with.
TEST(OptionTable, UsageLinesNameEachOptionInItsModes) {
  const std::string help = HelpText();
  // The usage is everything before the first blank line. Searching the whole help instead would
  // find every option in its own entry and prove nothing about the usage.
  const std::string usage = help.substr(0, help.find("\n\n"));
  for (const OptionRow& o : ProgramOptions()) {
    // A row may bring its own wording for the usage; otherwise its plain name is sought.
    const std::string word = o.usage.empty() ? std::string(o.name) : std::string(o.usage);
    EXPECT_NE(usage.find(word), std::string::npos) << o.name << " is not in the usage:\n" << usage;
  }
}

// Each variable's entry in --help, where the table gives it one; and none of
// one that only the manual page describes.
TEST(VariableTable, HelpHasAnEntryOfEachVariableThatHasHelp) {
  const std::string help = HelpText();
  // An empty table would make the loop below pass without a check.
  ASSERT_FALSE(ProgramVariables().empty());
  for (const VariableRow& v : ProgramVariables()) {
    const bool entry = help.find("\n  " + std::string(v.name) + " ") != std::string::npos;
    // An equality and not an implication: a variable with help text, its own or taken from
    // elsewhere through helpFrom, must have an entry, and one without must have none.
    EXPECT_EQ(entry, v.helpFrom != nullptr || !v.help.empty()) << v.name;
  }
}

TEST(CommandLine, HelpFitsAnEightyColumnTerminal) {
  const std::string help = HelpText();
  size_t start = 0;
  while (start < help.size()) {
    const size_t end = help.find('\n', start);
    // Has to be an ASSERT: with npos as the end, end + 1 wraps round to 0 and the loop would start
    // again from the top without end.
    ASSERT_NE(end, std::string::npos) << "the help ends with a line end";
    // At most 79 in a line, the line end not counted, so that the last column of an 80-column
    // terminal stays free. The length is in bytes.
    EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace qz
