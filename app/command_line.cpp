// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/port_backends.h"
#include "platform/host/ascii.h"
#include "platform/host/decimal.h"
#include "platform/host/quote.h"
#include "platform/ports/printer_ports.h"
#include "qzcheck_version.h"

namespace qz {

namespace {

using Mode = CommandLine::Mode;

// The largest N of --loop=N: a run of that many passes outlasts any burn-in.
constexpr uint64_t kMaxLoopPasses = 1000000000;

// The characters of UTF-8 text, when it is valid UTF-8 holding no control
// character (C0, DEL, C1, or a bidirectional control, which reorders what
// shows the text); else nothing.
std::optional<size_t> PrintableCharacters(std::string_view text) {
  // One row for each length of UTF-8 sequence. The lead byte picks the row, and the row then tells
  // how many bytes to read and which code points are too small for that length.
  struct Form {
    unsigned char first, last;  // the lead bytes of the form
    size_t length;
    uint32_t least;  // the smallest code point it may carry (none overlong)
  };
  // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF match no row, so a stray continuation byte, or a lead
  // that could only begin an overlong or out-of-range sequence, ends the scan with nothing.
  static constexpr Form kForms[] = {
      {0x00, 0x7F, 1, 0}, {0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
  size_t count = 0;
  // The body advances i by the length of the sequence and the loop header adds one to count, so
  // the result is in code points, not bytes. Empty text skips the loop and gives 0, which
  // IsLabelText then refuses.
  for (size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const Form* form = nullptr;
    for (const Form& f : kForms) {
      if (lead >= f.first && lead <= f.last) form = &f;
    }
    // The length test comes before the continuation bytes are read: a sequence cut off at the end
    // of the text returns here, and text[i + k] below stays inside the view. The subtraction
    // cannot wrap, since i is less than the size.
    if (form == nullptr || text.size() - i < form->length) return std::nullopt;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. The bytes C3 A9 give 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t code = form->length == 1 ? lead : lead & (0x7Fu >> form->length);
    for (size_t k = 1; k < form->length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // A continuation byte has the top bits 10; its low six bits are appended to the code point.
      if ((next & 0xC0u) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3Fu);
    }
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F) || IsBidiControl(code);
    // Surrogates have to be tested on the decoded value, because their bytes look well formed: ED
    // A0 80 passes the checks above and decodes to 0xD800.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The lower bound catches overlong forms (E0 80 AF decodes to 0x2F, below the 0x800 of its
    // row) and the upper bound catches what the lead F4 can still reach (F4 90 80 80 is 0x110000).
    if (control || surrogate || code < form->least || code > 0x10FFFF) return std::nullopt;
    i += form->length;
  }
  return count;
}

}  // namespace

// The limit counts characters, so a label at the limit may take up to four times as many bytes.
// Callers that set a buffer or column width must not take kMaxLabelCharacters for a byte count.
bool IsLabelText(std::string_view text) {
  const std::optional<size_t> characters = PrintableCharacters(text);
  return characters && *characters >= 1 && *characters <= kMaxLabelCharacters;
}

namespace {

// A text of --label or a value of --meta (`label`). Else false, with the line
// that shows `given` and names `what`.
bool CheckLabelText(std::string_view label, std::string_view given, std::string_view what, std::string* error) {
  // The message begins with the quoted text and no option name; the callers put "--label=" or
  // "--meta=" in front of it. For --meta, `given` is the whole KEY=VALUE while only the value is
  // tested.
  if (IsLabelText(label)) return true;
  *error = QuoteForMessage(given) + ": " + std::string(what) + " is 1 to " + std::to_string(kMaxLabelCharacters) +
           " printable characters (UTF-8), no control character";
  return false;
}

// The rows of TakeLabel, TakeMeta, TakeDuration, TakeAddress, TakePort, TakeFormat and TakeSockets
// have a required value, so TakeOption has refused a missing or empty one before they run. That is
// why they read *value without a test; a row with an optional value could not use them.
bool TakeLabel(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  if (!CheckLabelText(*value, *value, "a label", error)) {
    error->insert(0, "--label=");
    return false;
  }
  line.settings.label = std::string(*value);
  return true;
}

// The longest key of --meta, in characters.
constexpr size_t kMaxMetaKeyCharacters = 32;

// --meta=KEY=VALUE: a key of letters, digits, '_' and '-', given once, and a value as --label takes.
bool TakeMeta(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  const std::string_view text = *value;
  // The first '=' splits the text, so a value may hold more of them: "order=a=b" has the key
  // "order" and the value "a=b". Without an '=' the key below is the whole text, and the npos test
  // refuses it.
  const size_t eq = text.find('=');
  const std::string_view key = text.substr(0, eq);
  // The ranges are compared by hand, so the locale has no say in what a letter is. Only ASCII
  // passes, which makes key.size() a count of characters as well as of bytes.
  const bool keyOk =
      !key.empty() && key.size() <= kMaxMetaKeyCharacters && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      });
  // This test must stay ahead of the substr below: with eq at npos, eq + 1 wraps to 0 and the
  // whole text would be taken for the value.
  if (eq == std::string_view::npos || !keyOk) {
    *error = "--meta=" + QuoteForMessage(text) + ": give KEY=VALUE, the key 1 to " +
             std::to_string(kMaxMetaKeyCharacters) + " letters, digits, '_' and '-' (--meta=operator=Ann)";
    return false;
  }
  const std::string_view label = text.substr(eq + 1);
  if (!CheckLabelText(label, text, "a value", error)) {
    error->insert(0, "--meta=");
    return false;
  }
  // The --meta row is repeatable, so TakeOption lets a second --meta through and the duplicate is
  // found here, by key. A failed emplace leaves the first value in place, but the parse ends
  // anyway.
  if (!line.settings.meta.emplace(std::string(key), std::string(label)).second) {
    *error = "--meta key " + QuoteForMessage(key) + " given twice; give each key once";
    return false;
  }
  return true;
}

// Passes are set to 0, no limit on their number, before the value is looked at, and a bare --loop
// returns with that. "--loop=" does not take this way out: it carries an empty value, not an
// absent one.
bool TakeLoop(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  line.settings.mode = SelfTestMode::Loop;
  line.settings.passes = 0;
  if (!value) return true;
  const std::optional<uint64_t> n = ParseDecimal(*value);
  if (!n || *n < 1 || *n > kMaxLoopPasses) {
    *error = "--loop=" + QuoteForMessage(*value) + ": the number of passes must be a whole number from 1 to " +
             std::to_string(kMaxLoopPasses);
    return false;
  }
  // The range check above makes the narrowing lossless: the largest count, 1000000000, is below
  // 2^32.
  line.settings.passes = static_cast<uint32_t>(*n);
  return true;
}

// The longest --duration: a burn-in of a month.
constexpr uint64_t kMaxDurationSeconds = uint64_t{30} * 24 * 3600;

// --duration=TIME: a whole number and its unit, s, m or h ("90s", "45m", "8h").
bool TakeDuration(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  struct Unit {
    char letter;
    uint64_t seconds;
  };
  static constexpr Unit kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}};
  const std::string_view text = *value;
  // Stays empty when no unit matches, when the digits do not parse, or when the time is too long,
  // so one message below serves all three.
  std::optional<uint64_t> seconds;
  for (const Unit& unit : kUnits) {
    // A text of one character is a unit without a number; it is skipped here, so that "s" alone is
    // refused rather than parsed as an empty number.
    if (text.size() < 2 || text.back() != unit.letter) continue;
    const std::optional<uint64_t> n = ParseDecimal(text.substr(0, text.size() - 1));
    // The limit is divided by the unit before anything is multiplied, so a huge number cannot
    // overflow. With h the bound is 2592000 / 3600 = 720: "720h" gives 2592000 seconds, and "721h"
    // leaves `seconds` empty.
    if (n && *n <= kMaxDurationSeconds / unit.seconds) seconds = *n * unit.seconds;
  }
  // Zero is refused apart from the limit: "0s" parses and would otherwise ask for a loop whose
  // time is up before it starts.
  if (!seconds || *seconds == 0 || *seconds > kMaxDurationSeconds) {
    *error = "--duration=" + QuoteForMessage(text) +
             ": a time is a whole number and s, m or h (90s, 45m, 8h), from 1s to " +
             std::to_string(kMaxDurationSeconds / 3600) + "h";
    return false;
  }
  // The number of passes is not touched here, and TakeLoop does not touch the duration, so
  // "--loop=5 --duration=1h" keeps both bounds in whichever order they are given.
  line.settings.durationSeconds = *seconds;
  // Without --loop the time alone bounds the loop.
  line.settings.mode = SelfTestMode::Loop;
  return true;
}

bool TakeAddress(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  const std::optional<uint16_t> index = ParsePrinterPortAddress(*value);
  if (!index) {
    *error = "--address=" + QuoteForMessage(*value) + " is not a printer-port address; use " +
             std::string(kPrinterPortAddressForms);
    return false;
  }
  // Set only after a successful parse; a refused text leaves the address as it was and ends the
  // whole parse.
  line.address = *index;
  return true;
}

bool TakePort(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  const std::string spec(*value);
  // The parse serves as a check at this point: its result is dropped and the text itself is kept
  // in line.port. A bad choice is thus refused with the other command-line errors, before any
  // start-up.
  if (!ParsePortChoice(spec, ProgramPortBackends(), error)) {
    // The backends name the variable; the value came from the option.
    constexpr std::string_view kVariable = "QZCHECK_PORT=";
    // rfind with position 0 is a test for a prefix. A message that begins "QZCHECK_PORT=foo"
    // becomes "--port=foo", so the user sees the spelling that was typed; a message that begins
    // otherwise passes unchanged.
    if (error->rfind(kVariable, 0) == 0) error->replace(0, kVariable.size(), "--port=");
    return false;
  }
  line.port = spec;
  return true;
}

// The words are compared exactly, in lower case. All three forms are accepted here even when the
// port list is asked for, since the mode is not known yet while options are read; the settle
// function of the row refuses csv there.
bool TakeFormat(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  if (*value == "text") {
    line.summaryFormat = SummaryFormat::Text;
  } else if (*value == "csv") {
    line.summaryFormat = SummaryFormat::Csv;
  } else if (*value == "json") {
    line.summaryFormat = SummaryFormat::Json;
  } else {
    *error = "--format=" + QuoteForMessage(*value) + ": the summary's forms are text, csv and json";
    return false;
  }
  return true;
}

bool TakeSockets(std::optional<std::string_view> value, CommandLine& line, std::string* error) {
  if (*value != "failed" && *value != "all") {
    *error = "--sockets=" + QuoteForMessage(*value) + ": the page draws the sockets of the boxes that failed or all";
    return false;
  }
  // Past the test above the value is "failed" or "all", so one comparison is enough to store the
  // choice.
  line.summaryAllSockets = *value == "all";
  return true;
}

// The modes, in the order they win when the line asks for several: --help
// and --version answer whatever else is given with them.
enum class Operands { Ignored, Refused, Files };

// What ParseCommandLine needs to know of a mode beyond its options: how it treats arguments that
// are no option, whether it skips the checks of fit, and how messages word a refusal.
struct ModeRule {
  Mode mode = Mode::FullScreen;
  // Ignored drops such arguments without a word, Refused makes the first one an error unless it is
  // a DOS option of the mode, and Files collects them and wants at least one.
  Operands operands = Operands::Ignored;
  // For --help and --version: ParseCommandLine returns as soon as it finds such a rule, before it
  // judges fit, needs, operands or settle functions.
  bool takesEveryOption = false;
  std::string_view name{};  // in messages, for a mode that no option asks for
  // A mode that refuses every other option in one line, naming those it takes.
  bool refusesInOneLine = false;
  std::string_view operandsWhat{};   // "--summary needs the report files to read"
  std::string_view operandsShown{};  // in its usage and that message: "FILE..."
};

// The order carries meaning in three places: the first rule whose option is given wins, a rule's
// index is its bit in InOrderOfJudgement, and the last row is the fallback of both RuleOf and
// ParseCommandLine. The full screen must therefore stay last, and a new mode goes in at its
// priority.
constexpr ModeRule kModeRules[] = {
    {.mode = Mode::Help, .operands = Operands::Ignored, .takesEveryOption = true},
    {.mode = Mode::Version, .operands = Operands::Ignored, .takesEveryOption = true},
    {.mode = Mode::Summary,
     .operands = Operands::Files,
     .refusesInOneLine = true,
     .operandsWhat = "report files",
     .operandsShown = "FILE..."},
    {.mode = Mode::ListPorts, .operands = Operands::Refused},
    {.mode = Mode::SelfTest, .operands = Operands::Refused},
    {.mode = Mode::Probe, .operands = Operands::Refused},
    {.mode = Mode::Station, .operands = Operands::Refused},
    {.mode = Mode::FullScreen, .operands = Operands::Ignored, .name = "the full screen"},
};

// Sets of one mode, to be joined with | in the `modes` of the option rows. An option given in a
// mode outside its set is refused.
constexpr ModeSet kFullScreen = ModeBit(Mode::FullScreen);
constexpr ModeSet kSelfTest = ModeBit(Mode::SelfTest);
constexpr ModeSet kSummary = ModeBit(Mode::Summary);
constexpr ModeSet kListPorts = ModeBit(Mode::ListPorts);
constexpr ModeSet kProbe = ModeBit(Mode::Probe);
constexpr ModeSet kStation = ModeBit(Mode::Station);

}  // namespace

// The single table behind parsing, refusals, usage, help and completion. An option added here
// appears in all of them; its place decides the order of the help entries, of the settle calls,
// and of refusals among options that otherwise rank equal.
const std::vector<OptionRow>& ProgramOptions() {
  using enum HelpSection;
  // Built at the first call and not changed afterwards, so pointers to rows and their indices stay
  // valid for the rest of the program. OptionsOf, Operand and IndexOf depend on that.
  static const std::vector<OptionRow> kRows = {
      {.name = "/BW",
       .modes = kFullScreen | kStation,
       .help = {{FullScreen, "", "every window in black and white, as on a monochrome adapter"},
                {Station, "", "the live view in black and white"}},
       .take =
           [](std::optional<std::string_view>, CommandLine& line, std::string*) {
             // ReadDosOptions calls this with no value and a null error pointer, so the function
             // of a row for a DOS option must use neither.
             line.settings.MonoDisplay = true;
             return true;
           }},
      {.name = "/D",
       .modes = kFullScreen,
       .formElsewhere = "--quiet",
       .help = {{FullScreen, "",
                 "a failing single self-test shows P<pin>, without the\n"
                 "failure tones (--quiet is its form for --self-test)\n"
                 "(/BW and /D are compared whole, in any letter case; any\n"
                 "other argument that is no option is ignored)"}},
       .take =
           [](std::optional<std::string_view>, CommandLine& line, std::string*) {
             // Set before the mode is known. In the self-test and the station the settle function
             // of --quiet overwrites it, so there only --quiet decides.
             line.settings.QuietFailure = true;
             return true;
           }},
      {.name = "--self-test",
       .selects = Mode::SelfTest,
       .modes = kSelfTest,
       .help = {{SelfTest, "",
                 "run the self-test once, at the address the setting files\n"
                 "QZCHECK.dat and access.dat choose (they are never written)"}}},
      {.name = "--loop",
       .value = OptionValue::Optional,
       .valueName = "N",
       .modes = kSelfTest | kStation,
       .bareValue = "count",
       .bareMeans = "runs until a step fails",
       .help = {{SelfTest, "", "run passes until a step fails or a signal ends the run"},
                {SelfTest, "--loop=N",
                 "stop after N passes (N >= 1; with = only: --loop 3 is\n"
                 "refused, as is any argument that is no option)"}},
       .take = TakeLoop},
      {.name = "--duration",
       .value = OptionValue::Required,
       .valueName = "TIME",
       .modes = kSelfTest,
       // A diagnose pass is a single run; a time bounds a loop.
       .conflicts = "--diagnose",
       .help = {{SelfTest, "",
                 "run passes until TIME is up (90s, 45m, 8h; at most 720h),\n"
                 "the pass under way finished; without --loop it is the\n"
                 "loop, with --loop=N whichever comes first ends it; the end\n"
                 "record says which (\"ended_by\":\"duration\")"}},
       .take = TakeDuration},
      {.name = "--keep-going",
       .modes = kSelfTest | kStation,
       .needs = "--loop",
       .needsOr = "--duration",
       .needsWhy = "a single run has no next pass (--self-test --loop[=N] --keep-going)",
       .help = {{SelfTest, "",
                 "with --loop or --duration: a failing pass is reported and\n"
                 "the next pass starts after the usual reset and waits,\n"
                 "until N passes, the time or a signal; the result line\n"
                 "counts the failing passes by pin:\n"
                 "FAIL: 3 of 500 passes failed; pin 20 in 3 (step 3)"}},
       .take =
           [](std::optional<std::string_view>, CommandLine& line, std::string*) {
             // Whether there is a loop to go on with is not asked here, as --loop may still follow
             // on the line. The `needs` and `needsOr` of the row are checked once all arguments
             // are read.
             line.settings.keepGoing = true;
             return true;
           }},
      {.name = "--diagnose",
       .modes = kSelfTest | kStation,
       .conflicts = "--loop",
       .help = {{SelfTest, "",
                 "a single run in which every step goes on past its\n"
                 "mismatches through all its pins, as a healthy pass does;\n"
                 "after the result line, \"Diagnosis:\" and the faults that\n"
                 "explain every read, each as the simulator option that\n"
                 "replays it (QZCHECK_PORT=sim:stuck-low=17) and in words"}},
       .take =
           [](std::optional<std::string_view>, CommandLine& line, std::string*) {
             // A conflict stands on one of the two rows and still works in both orders, because
             // the given options are judged after reading. Here --loop is named; the clash with
             // --duration is on that option's row.
             line.settings.diagnose = true;
             return true;
           }},
      {.name = "--address",
       .value = OptionValue::Required,
       .valueName = "ADDR",
       .modes = kSelfTest | kProbe,
       .help = {{SelfTest, "",
                 "the port: 3BC, 378 or 278 (0x optional, any case) or\n"
                 "LPT1, LPT2, LPT3 (0x3BC, 0x378, 0x278); --address ADDR too"}},
       .take = TakeAddress},
      {.name = "--port",
       .shortName = 'P',
       .value = OptionValue::Required,
       .valueName = "SPEC",
       .modes = kFullScreen | kSelfTest | kProbe,
       .help = {{FullScreen, "",
                 "the port backend, in the forms of QZCHECK_PORT (below):\nsim, ppdev:/dev/parport1, direct:0x378; it "
                 "wins over the\nvariable"},
                {SelfTest, "", "the port backend, as for the full screen; -P SPEC too"}},
       .take = TakePort},
      {.name = "--report",
       .value = OptionValue::Required,
       .valueName = "FILE",
       .modes = kFullScreen | kSelfTest | kProbe | kStation,
       .help = {{FullScreen, "", "append a record of every self-test run to FILE (JSON Lines)"},
                {SelfTest, "",
                 "append JSON Lines records to FILE (created when missing);\n"
                 "--report FILE too; --report=- writes them to stdout in\n"
                 "place of the lines; an attempt on which no box answers\n"
                 "leaves its records too (\"result\":\"no-answer\")"}},
       .take =
           [](std::optional<std::string_view> value, CommandLine& line, std::string*) {
             line.settings.reportPath = std::string(*value);
             return true;
           },
       .settle =
           [](CommandLine& line, bool, std::string* error) {
             // This runs after the mode is chosen, so "--report=-" may stand before --self-test on
             // the line. It tests the path and not whether the option was given, since settle
             // functions are called for absent options too.
             if (line.mode == Mode::SelfTest || line.settings.reportPath != kReportToStandardOutput) return true;
             *error = "--report=- goes with --self-test only: the full screen owns standard output";
             return false;
           }},
      {.name = "--label",
       .value = OptionValue::Required,
       .valueName = "TEXT",
       .modes = kFullScreen | kSelfTest | kProbe,
       .help = {{FullScreen, "", "the box's serial number or the station, for the records"},
                {SelfTest, "",
                 "the box: its serial number, a station (1 to 64 printable\n"
                 "characters); the first line says it, the start record\n"
                 "names it as \"label\", beside \"host\" and \"device\""}},
       .take = TakeLabel},
      {.name = "--meta",
       .value = OptionValue::Required,
       .repeatable = true,
       .valueName = "KEY=VALUE",
       .modes = kFullScreen | kSelfTest | kProbe | kStation,
       .help = {{FullScreen, "", "who and what of the runs, for the records: as below"},
                {SelfTest, "",
                 "who and what: --meta=operator=Ann --meta=order=WO-17, as\n"
                 "often as there are keys (each once; letters, digits, _ and\n"
                 "-), each value as a label; the start record holds them as\n"
                 "\"meta\":{...}, the summary as its columns meta.KEY"}},
       .take = TakeMeta},
      {.name = "--quiet",
       .modes = kSelfTest | kStation,
       .help = {{SelfTest, "", "no failure tones and no pin picture"}},
       // --quiet is the form of "/D" without the screen.
       .settle =
           [](CommandLine& line, bool given, std::string*) {
             // The assignment also clears the flag when --quiet is absent. ReadDosOptions compares
             // every argument, even the value of another option, so "--self-test --label /D" has
             // set the flag by now; here it goes back to false and the failure tones stay on.
             if (line.mode == Mode::SelfTest || line.mode == Mode::Station) line.settings.QuietFailure = given;
             return true;
           }},
      {.name = "--probe",
       .selects = Mode::Probe,
       .modes = kProbe,
       .help = {{SelfTest, "",
                 "only the start-up at the port and the presence probe: one\n"
                 "line says what answers, with the board's variant; exit\n"
                 "status 0 when a box answers, 3 when none does; with\n"
                 "--report a \"probe\" record (--address, --port, --label too)"}}},
      {.name = "--summary",
       .selects = Mode::Summary,
       .modes = kSummary,
       .help = {{Other, "--summary FILE...",
                 "sum up the runs in reports written by --report (any\n"
                 "number of files, - for stdin): per run and in total the\n"
                 "passes run and failed, failures by step and by pin, the\n"
                 "first and last failure, the longest stretch without one,\n"
                 "and the socket with the failures at each pin; by box\n"
                 "(the label of the start record) and in total. Each run\n"
                 "is written once its end record is read; a run read twice\n"
                 "(the same run id) counts once, and is named"}}},
      {.name = "--format",
       .value = OptionValue::Required,
       .valueName = "text|csv|json",
       .modes = kSummary | kListPorts,
       .help = {{Other, "--format=FORM",
                 "the summary as text (the default), csv (a header and a\n"
                 "row a run, RFC 4180) or json (an object a line: one a run,\n"
                 "then the total); the port list as text or json (one\n"
                 "document with its \"format_version\")"}},
       .take = TakeFormat,
       .settle =
           [](CommandLine& line, bool, std::string* error) {
             // The row admits --format for both modes, and a set of modes cannot say that one
             // value fits only one of them, so that last distinction is made here.
             if (line.mode != Mode::ListPorts || line.summaryFormat != SummaryFormat::Csv) return true;
             *error = "--format=csv goes with --summary only: --list-ports writes text or json";
             return false;
           }},
      {.name = "--html",
       .value = OptionValue::Required,
       .valueName = "FILE",
       .usage = "--html=PAGE",
       .modes = kSummary | kStation,
       .help = {{Other, "--html=PAGE",
                 "also write PAGE, one HTML file with nothing to fetch: the\n"
                 "runs as a table, each box's socket coloured by how often\n"
                 "each pin was the suspect, each burn-in's failures by pin\n"
                 "over its passes"}},
       .take =
           [](std::optional<std::string_view> value, CommandLine& line, std::string*) {
             // --sockets relies on this option through its `needs`: without a page there is
             // nothing on which to draw the sockets.
             line.summaryPage = std::string(*value);
             return true;
           }},
      // The station: several boxes at once, each by a self-test of its own.
      {.name = "--station",
       .value = OptionValue::Required,
       .valueName = "FILE",
       .selects = Mode::Station,
       .modes = kStation,
       .help = {{Station, "",
                 "test several boxes at once: FILE has a line a box, LABEL\n"
                 "PORT (PORT in the forms of QZCHECK_PORT; # comments and\n"
                 "blank lines), each tested by a --self-test of its own with\n"
                 "that label and port; --loop, --keep-going, --quiet,\n"
                 "--diagnose, --meta and --report (one file, whole records)\n"
                 "apply to every box. Each box's lines come with its label in\n"
                 "front (on a terminal: a live view, a row a box; F1 shows\n"
                 "its keys); at the end the summary of the runs\n"
                 "(--html=PAGE: also its page). Exit status 0 all passed, 1 a\n"
                 "box failed or was cut short, 2 a bad option or line of FILE\n"
                 "(FILE:LINE), 3 no box answered, 4 a run was void, 128+N\n"
                 "signal N (sent on to every box)"}},
       .take =
           [](std::optional<std::string_view> value, CommandLine& line, std::string*) {
             // This row both selects a mode and takes a value: that the option was given chooses
             // the station, and the value names the file with its boxes. The file is not opened
             // during parsing.
             line.stationFile = std::string(*value);
             return true;
           }},
      {.name = "--metrics",
       .value = OptionValue::Required,
       .valueName = "FILE",
       .modes = kSelfTest | kStation,
       .help = {{SelfTest, "",
                 "keep FILE in the Prometheus text format (for the node\n"
                 "exporter's textfile collector), written whole after every\n"
                 "pass: runs and passes by label and result, failing passes\n"
                 "by step and by pin, the run in progress, the last end"}},
       .take =
           [](std::optional<std::string_view> value, CommandLine& line, std::string*) {
             // Only the path is stored here. In the self-test, a write error of that file shows up
             // at the end of RunBatchSelfTest, which turns a status of 0 into 2.
             line.settings.metricsPath = std::string(*value);
             return true;
           }},
      {.name = "--sockets",
       .value = OptionValue::Required,
       .valueName = "failed|all",
       .usage = "--sockets=WHICH",
       .modes = kSummary,
       .needs = "--html",
       .needsWhy = "the sockets are drawn on the page (--summary --html=PAGE --sockets=all)",
       .help = {{Other, "--sockets=WHICH",
                 "the sockets the page draws: failed (the default), those\n"
                 "of the boxes with a failed pass, or all, every box's"}},
       .take = TakeSockets},
      {.name = "--list-ports",
       .selects = Mode::ListPorts,
       .modes = kListPorts,
       .conflicts = "--self-test",
       .help = {{Other, "",
                 "list the parallel ports the kernel knows: node, address,\n"
                 "LPT name, modes, and whether this user can open them"}}},
      {.name = "--help", .shortName = 'h', .selects = Mode::Help, .help = {{Other, "", "show this help"}}},
      {.name = "--version", .shortName = 'V', .selects = Mode::Version, .help = {{Other, "", "show the version"}}},
  };
  return kRows;
}

// HelpText prints these rows in this order. A row with neither `help` nor `helpFrom`, such as
// COLORTERM, gets no entry there; QZCHECK_PORT takes its text from a function instead of a
// literal.
const std::vector<VariableRow>& ProgramVariables() {
  static const std::vector<VariableRow> kRows = {
      {.name = "QZCHECK_PORT", .helpFrom = PortVariableText},
      {.name = "QZCHECK_TRACE",
       .help = "write every port access and every wait to this file (not\n"
               "the report's file; a FIFO must have its reader)"},
      {.name = "COMSPEC", .help = "the interpreter that Function > DOS shell runs"},
      {.name = "SHELL", .help = "that interpreter when COMSPEC is unset (else /bin/sh)"},
      {.name = "PROMPT", .help = "set to $P$G$G for that interpreter"},
      {.name = "NO_COLOR", .help = "set and not empty: no colours, as on a monochrome adapter"},
      {.name = "TERM", .help = "the terminal type; it decides the colours the screen uses"},
      {.name = "COLORTERM"},
      {.name = "LC_ALL"},
      {.name = "LC_CTYPE"},
      {.name = "LANG"},
      {.name = "TERMINFO"},
      {.name = "TERMINFO_DIRS"},
      {.name = "HOME"},
      {.name = "TMPDIR"},
  };
  return kRows;
}

namespace {

const ModeRule& RuleOf(Mode mode) {
  for (const ModeRule& rule : kModeRules) {
    if (rule.mode == mode) return rule;
  }
  // A mode without a row of its own is treated as the full screen, the last rule.
  return kModeRules[std::size(kModeRules) - 1];
}

// How messages name a mode: by the option that asks for it ("--self-test"),
// or by its own name ("the full screen").
std::string ModeName(Mode mode) {
  for (const OptionRow& o : ProgramOptions()) {
    // `selects` is optional, and an empty one equals no mode, so options that choose none are
    // passed over. No row selects the full screen, which is why that mode falls through to the
    // name in its rule.
    if (o.selects == mode) return std::string(o.name);
  }
  return std::string(RuleOf(mode).name);
}

// "a", "a and b", "a, b and c" (with " and " the last separator).
std::string Join(const std::vector<std::string>& words, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last separator goes before the final word only, so one word stands alone and an empty
    // list gives an empty text.
    if (i > 0) out += i + 1 == words.size() ? std::string(last) : ", ";
    out += words[i];
  }
  return out;
}

// The modes of a set, in the order of the rules, as messages name them:
// "--self-test or the full screen".
std::string ModeNames(ModeSet modes) {
  // The names follow the priority of the rules, not the order in which a row joins its modes: the
  // set of /BW reads "--station or the full screen".
  std::vector<std::string> names;
  for (const ModeRule& rule : kModeRules) {
    if ((modes & ModeBit(rule.mode)) != 0) names.push_back(ModeName(rule.mode));
  }
  return Join(names, " or ");
}

// The options of the table that go with `mode`, but the one that asks for it.
std::vector<const OptionRow*> OptionsOf(Mode mode) {
  // The pointers lead into the static table and may be kept. The option that selects the mode is
  // left out because callers write it themselves, as the head of a usage line or the start of a
  // refusal.
  std::vector<const OptionRow*> out;
  for (const OptionRow& o : ProgramOptions()) {
    if ((o.modes & ModeBit(mode)) != 0 && o.selects != mode) out.push_back(&o);
  }
  return out;
}

// The comparison is exact and minds letter case. An empty name finds no row, so an unset
// `formElsewhere` can be looked up without a test of its own.
const OptionRow* RowNamed(std::string_view name) {
  for (const OptionRow& o : ProgramOptions()) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// The row must be a reference into the table itself: the index is the distance from its first
// element, and for a copy of a row that means nothing. It is the index into `given`.
size_t IndexOf(const OptionRow& row) { return static_cast<size_t>(&row - ProgramOptions().data()); }

// An argument that is no option: what --self-test says of it.
struct Operand {
  std::string_view text;
  const OptionRow* afterBare;  // it came right after this option of an optional value, given without "="
};

// The checks run in this order: is a value allowed, is it there, was the option given before; then
// it is marked as given and its own function reads the value. On false the error text is filled
// in, and the parse must stop, since `line` may be half changed.
bool TakeOption(const OptionRow& o, std::optional<std::string_view> value, CommandLine& line, std::vector<bool>& given,
                std::string* error) {
  const std::string name(o.name);
  // An '=' with nothing behind it counts as a value here, so "--quiet=" is refused as well as
  // "--quiet=1".
  if (o.value == OptionValue::None && value) {
    *error = "option " + name + " takes no value";
    return false;
  }
  // An empty value counts as none: "--label=" gets the same message as a --label at the end of the
  // line.
  if (o.value == OptionValue::Required && (!value || value->empty())) {
    *error = "option " + name + " needs a value: " + name + "=" + std::string(o.valueName);
    return false;
  }
  // One value holds: a second one is refused rather than silently chosen.
  if (o.value != OptionValue::None && !o.repeatable && given[IndexOf(o)]) {
    *error = "option " + name + " given twice; give it once";
    return false;
  }
  given[IndexOf(o)] = true;
  // Options such as --self-test have no function of their own; that they are marked in `given` is
  // all their effect.
  return o.take == nullptr || o.take(value, line, error);
}

// The refusal of an argument that means nothing to the mode `mode` ("--self-test", "--list-ports").
std::string OperandError(const Operand& operand, std::string_view mode) {
  // The likeliest slip is tried first. For "--self-test --loop 3" the operand 3 remembers --loop,
  // and the answer is "--loop takes its count after '=' only: --loop=3 (a bare --loop runs until a
  // step fails)".
  if (operand.afterBare != nullptr && ParseDecimal(operand.text)) {
    const std::string name(operand.afterBare->name);
    return name + " takes its " + std::string(operand.afterBare->bareValue) + " after '=' only: " + name + "=" +
           std::string(operand.text) + " (a bare " + name + " " + std::string(operand.afterBare->bareMeans) + ")";
  }
  for (const OptionRow& o : ProgramOptions()) {
    // A DOS option of another mode comes next, in any letter case. With --self-test, "/d" gives
    // "/D goes with the full screen only; --quiet is its form for --self-test or --station".
    if (!o.dos() || !SameIgnoringCase(operand.text, o.name)) continue;
    std::string why = std::string(o.name) + " goes with " + ModeNames(o.modes) + " only";
    if (const OptionRow* form = RowNamed(o.formElsewhere); form != nullptr) {
      why += "; " + std::string(form->name) + " is its form for " + ModeNames(form->modes);
    }
    return why;
  }
  return "the argument " + QuoteForMessage(operand.text) + " means nothing to " + std::string(mode) +
         "; qzcheck --help lists the options";
}

// The refusal of an option given that the mode does not take.
std::string RefusalInMode(const OptionRow& o, const ModeRule& rule) {
  // The list is drawn from the table, so it follows any new option. For the summary it reads
  // "--summary takes report files, --format, --html and --sockets, and no other option".
  if (rule.refusesInOneLine) {
    std::vector<std::string> taken = {std::string(rule.operandsWhat)};
    for (const OptionRow* other : OptionsOf(rule.mode)) taken.emplace_back(other->name);
    return ModeName(rule.mode) + " takes " + Join(taken, " and ") + ", and no other option";
  }
  // The set of one mode marks an option that belongs to its own mode alone, so "--self-test
  // --probe" is told as two things that exclude each other rather than as an option out of place.
  if (o.selects && !RuleOf(*o.selects).takesEveryOption && std::popcount(o.modes) == 1) {
    // Two options that each ask for a mode.
    return ModeName(rule.mode) + " and " + std::string(o.name) + " do not go together";
  }
  std::string why = std::string(o.name) + " goes with " + ModeNames(o.modes);
  // "Only" is used when a single mode takes the option: "--duration goes with --self-test only".
  // With several modes the current one is named too: "--loop goes with --self-test or --station,
  // not with the full screen".
  if (std::popcount(o.modes) == 1) return why + " only";
  return why + ", not with " + ModeName(rule.mode);
}

// The order in which options that do not fit are judged, the first named:
// by the modes they go with, those of a mode that wins first (the summary's)
// before the others; among options of the same modes, one that needs another
// after those that need none, then in the order of the table.
std::vector<const OptionRow*> InOrderOfJudgement() {
  // Bit i stands for rule i, so the lowest-ranking mode of an option dominates its weight.
  // --sockets has 4, --format 4 + 8 = 12 and --duration 16; given together with no mode, --sockets
  // is the one named.
  auto weight = [](const OptionRow& o) {
    unsigned w = 0;
    for (size_t i = 0; i < std::size(kModeRules); ++i) {
      if ((o.modes & ModeBit(kModeRules[i].mode)) != 0) w |= 1u << i;
    }
    return w;
  };
  std::vector<const OptionRow*> rows;
  for (const OptionRow& o : ProgramOptions()) rows.push_back(&o);
  // The sort must be stable, as ties are to keep the order of the table. Among equal weights an
  // option with a `needs` goes last: --diagnose stands below --keep-going in the table, yet is
  // judged before it.
  std::stable_sort(rows.begin(), rows.end(), [&](const OptionRow* a, const OptionRow* b) {
    if (weight(*a) != weight(*b)) return weight(*a) < weight(*b);
    return a->needs.empty() && !b->needs.empty();
  });
  return rows;
}

}  // namespace

// A pass of its own over every argument, argv[0] included, that cannot fail: it knows nothing of
// "--", of values or of modes. The order does not matter, since the options it finds only turn
// flags on. Null entries are skipped.
DosOptions ReadDosOptions(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = argc - 1; i >= 0; --i) {
    if (argv[i] == nullptr) continue;
    for (const OptionRow& o : ProgramOptions()) {
      if (o.dos() && SameIgnoringCase(argv[i], o.name)) {
        o.take(std::nullopt, line, nullptr);
        break;
      }
    }
  }
  return {.mono = line.settings.MonoDisplay, .quiet = line.settings.QuietFailure};
}

// The work goes in stages: DOS options, then each argument in turn, then the mode, then whether
// the options fit it and each other, then the operands, and last the settle functions. What
// depends on the mode must wait for the later stages, so that options may come in any order.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string* error) {
  // Callers may pass a null `error`. The functions below write through their pointer without a
  // test, so they get this string instead.
  std::string scratch;
  std::string* err = error != nullptr ? error : &scratch;
  const std::vector<OptionRow>& rows = ProgramOptions();
  CommandLine line;
  // The flags are taken over before the options are read. Nothing reads /BW or /D again for its
  // effect: in the loop below they land among the operands, which the full screen ignores.
  const DosOptions dos = ReadDosOptions(argc, argv);
  line.settings.MonoDisplay = dos.mono;
  line.settings.QuietFailure = dos.quiet;
  // Runs parallel to the rows of the table and is indexed with IndexOf.
  std::vector<bool> given(rows.size());
  std::vector<Operand> operands;
  bool optionsEnded = false;
  const OptionRow* lastBare = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    // The bare option is remembered for exactly one argument: each turn takes it out, and only
    // another bare optional option puts one back. In "--loop --quiet 3" the 3 is therefore not
    // taken for a count.
    const OptionRow* afterBare = std::exchange(lastBare, nullptr);
    // Only the first "--" ends the options; a second one is an operand like any other text behind
    // it.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRow* option = nullptr;
    std::optional<std::string_view> value;
    if (!optionsEnded && arg.substr(0, 2) == "--") {
      const size_t eq = arg.find('=');
      const std::string_view name = arg.substr(0, eq);
      if (eq != std::string_view::npos) value = arg.substr(eq + 1);
      for (const OptionRow& o : rows) {
        // The whole name must match, with no abbreviations. The DOS rows are left out: they were
        // handled in the pass above and must not be found a second time here.
        if (!o.dos() && o.name == name) option = &o;
      }
      if (option == nullptr) {
        *err = "unknown option " + QuoteForMessage(name) + "; qzcheck --help lists the options";
        return std::nullopt;
      }
    } else if (!optionsEnded && arg.size() >= 2 && arg[0] == '-') {
      // The DOS options begin with '/': an argument "-x" is meant as an option
      // of ours, and one we do not know must not start the full screen.
      for (const OptionRow& o : rows) {
        // A short option stands alone in its argument, so "-Psim" is unknown and "-P sim" is the
        // form to use. A single "-" is too short to come here and becomes an operand, which
        // --summary takes for standard input.
        if (arg.size() == 2 && o.shortName != 0 && o.shortName == arg[1]) option = &o;
      }
      if (option == nullptr) {
        *err = "unknown option " + QuoteForMessage(arg) + "; qzcheck --help lists the options";
        return std::nullopt;
      }
    }
    if (option == nullptr) {
      // Operands are only collected now; whether they are files, errors or ignored depends on a
      // mode that a later argument may still select.
      operands.push_back({arg, afterBare});
      continue;
    }
    // "--address 378": a required value may come as the next argument, unless that is an option.
    if (option->value == OptionValue::Required && !value && i + 1 < argc && argv[i + 1] != nullptr &&
        std::string_view(argv[i + 1]).substr(0, 2) != "--") {
      // The index moves on, so the loop does not see the value again. Only a leading "--" bars the
      // next argument: "--report -" works, while a value that itself begins with "--" must be
      // joined with '='.
      value = argv[++i];
    }
    if (option->value == OptionValue::Optional && !value) lastBare = option;
    // The first error ends the parse, so mistakes inside single arguments are told in the order of
    // the line and before any mistake of combination.
    if (!TakeOption(*option, value, line, given, err)) return std::nullopt;
  }

  // False for a name that is in no row. The lookup below counts on it: ModeName of the full screen
  // is a phrase, not an option, so that rule is not matched and is reached by default.
  auto has = [&](std::string_view name) {
    const OptionRow* row = RowNamed(name);
    return row != nullptr && given[IndexOf(*row)];
  };
  // The mode: the first rule whose option is given, else the full screen.
  const ModeRule* rule = &kModeRules[std::size(kModeRules) - 1];
  // Priority comes from the rules, not from the order of the arguments: "--self-test --help" shows
  // the help.
  for (const ModeRule& r : kModeRules) {
    if (has(ModeName(r.mode))) {
      rule = &r;
      break;
    }
  }
  line.mode = rule->mode;
  // From here on the help and the version forgive any combination. What the loop refused is
  // refused all the same: "--help --loop=0" fails while its value is read.
  if (rule->takesEveryOption) return line;

  // Options that do not fit the mode are looked for before missing partners, so the user is told
  // of the wrong mode first and not sent to add an option that the mode would refuse in turn.
  for (const OptionRow* o : InOrderOfJudgement()) {
    if (!given[IndexOf(*o)]) continue;
    if ((o->modes & ModeBit(rule->mode)) == 0) {
      *err = RefusalInMode(*o, *rule);
      return std::nullopt;
    }
    if (!o->conflicts.empty() && has(o->conflicts)) {
      *err = std::string(o->name) + " and " + std::string(o->conflicts) + " do not go together";
      return std::nullopt;
    }
  }
  for (const OptionRow& o : rows) {
    // Either partner is enough when `needsOr` is set. "--self-test --keep-going" has neither and
    // is told "--keep-going goes with --loop or --duration only", followed by the reason from the
    // row.
    if (given[IndexOf(o)] && !o.needs.empty() && !has(o.needs) && !(!o.needsOr.empty() && has(o.needsOr))) {
      const std::string needs = std::string(o.needs) + (o.needsOr.empty() ? "" : " or " + std::string(o.needsOr));
      *err = std::string(o.name) + " goes with " + needs + " only: " + std::string(o.needsWhy);
      return std::nullopt;
    }
  }
  switch (rule->operands) {
    case Operands::Ignored:
      break;
    case Operands::Refused:
      // A DOS option of the mode (the station's /BW) is taken before, and no operand.
      for (const Operand& o : operands) {
        // The operand list still holds the DOS options, although they have taken effect. One that
        // belongs to this mode is let through here, or "--station FILE /BW" would be refused.
        const bool taken = std::any_of(rows.begin(), rows.end(), [&](const OptionRow& r) {
          return r.dos() && (r.modes & ModeBit(rule->mode)) != 0 && SameIgnoringCase(o.text, r.name);
        });
        if (!taken) {
          *err = OperandError(o, ModeName(rule->mode));
          return std::nullopt;
        }
      }
      break;
    case Operands::Files:
      // Unlike the other modes this one cannot run without operands; to read standard input it
      // must be asked for with "-".
      if (operands.empty()) {
        const std::string name = ModeName(rule->mode);
        *err = name + " needs the " + std::string(rule->operandsWhat) + " to read: " + name + " " +
               std::string(rule->operandsShown);
        return std::nullopt;
      }
      for (const Operand& o : operands) line.summaryFiles.emplace_back(o.text);
      break;
  }
  // Every row's settle function runs, whether or not its option was given, and is told which;
  // --quiet depends on that to clear a flag. This must come after line.mode is set, because these
  // functions read it.
  for (const OptionRow& o : rows) {
    if (o.settle != nullptr && !o.settle(line, given[IndexOf(o)], err)) return std::nullopt;
  }
  return line;
}

// Built once and shared by later calls. The DOS options are left out, since their names begin with
// '/'.
const std::vector<std::string>& LongOptionNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const OptionRow& o : ProgramOptions()) {
      if (!o.dos()) v.emplace_back(o.name);
    }
    return v;
  }();
  return names;
}

// Takes the name with its dashes: "--port" gives "-P". An option without a short form and a name
// that is no option both give an empty text.
std::string ShortOptionFor(std::string_view longName) {
  for (const OptionRow& o : ProgramOptions()) {
    if (o.name == longName && o.shortName != 0) return std::string{'-', o.shortName};
  }
  return "";
}

// The trailing '=' tells the forms apart: --quiet gives one word, --loop gives both "--loop" and
// "--loop=", and --port gives "-P" and "--port=", as it cannot stand bare. The DOS options are
// among the words too.
std::vector<std::string> CompletionWords() {
  std::vector<std::string> words;
  for (const OptionRow& o : ProgramOptions()) {
    if (o.shortName != 0) words.push_back(std::string{'-', o.shortName});
    if (o.value != OptionValue::Required) words.emplace_back(o.name);
    if (o.value != OptionValue::None) words.push_back(std::string(o.name) + "=");
  }
  return words;
}

std::string VersionText() { return std::string("qzcheck ") + kProgramVersion + "\n"; }

namespace {

// The option as the usage lines show it: "--loop[=N]", "--address=ADDR".
std::string UsageWord(const OptionRow& o) {
  // A row may spell its usage itself where the name of the value reads badly in the line, as
  // "--html=PAGE" does.
  if (!o.usage.empty()) return std::string(o.usage);
  std::string name =
      o.shortName != 0 ? std::string{'-', o.shortName, ' ', '|', ' '} + std::string(o.name) : std::string(o.name);
  // With a short name the results look like "-P | --port=SPEC" or "-h | --help"; the caller adds
  // the brackets where the option may be left out.
  switch (o.value) {
    case OptionValue::None:
      break;
    case OptionValue::Optional:
      return name + "[=" + std::string(o.valueName) + "]";
    case OptionValue::Required:
      return name + "=" + std::string(o.valueName);
  }
  return name;
}

// "Usage: qzcheck ..." and a line for each mode that takes options of its
// own, the words filled in lines of kHelpWidth under the first; the modes
// that take none share the last line.
std::string UsageLines() {
  // Each inner list is one usage line: its head first, then words that are kept whole when the
  // line is broken.
  std::vector<std::vector<std::string>> lines;
  auto modeLine = [&](std::string head, Mode mode) {
    std::vector<std::string> words = {std::move(head)};
    for (const OptionRow* o : OptionsOf(mode)) words.push_back("[" + UsageWord(*o) + "]");
    if (!RuleOf(mode).operandsShown.empty()) words.emplace_back(RuleOf(mode).operandsShown);
    lines.push_back(std::move(words));
  };
  // No option selects the full screen, so the loop over the table below would not find it; it is
  // added by hand, and first.
  modeLine("qzcheck", Mode::FullScreen);
  std::vector<std::string> others;
  for (const OptionRow& o : ProgramOptions()) {
    if (!o.selects) continue;
    // A selecting option without companions needs no line of its own; it is gathered for the
    // shared last line, where " | " separates such options.
    if (OptionsOf(*o.selects).empty()) {
      others.push_back(UsageWord(o));
    } else {
      modeLine("qzcheck " + std::string(o.name), *o.selects);
    }
  }
  std::string alone = "qzcheck";
  for (size_t i = 0; i < others.size(); ++i) alone += (i == 0 ? " " : " | ") + others[i];
  lines.push_back({alone});

  std::string out;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = n == 0 ? "Usage: " : "       ";
    line += lines[n][0];
    // The column of the first word after the head. "Usage: qzcheck" is 14 characters, so this is
    // 15; a continuation line starts with 14 blanks and the blank before its first word brings
    // that word to the same column.
    const size_t indent = line.size() + 1;
    for (size_t i = 1; i < lines[n].size(); ++i) {
      // The 1 is the blank in front of the word. The full line is written out first, and the word
      // then opens the next one.
      if (line.size() + 1 + lines[n][i].size() > kHelpWidth) {
        out += line + '\n';
        line = std::string(indent - 1, ' ');
      }
      line += ' ' + lines[n][i];
    }
    out += line + '\n';
  }
  return out;
}

// The option as its --help entry shows it: "--report=FILE", "-h, --help".
std::string Shown(const OptionHelp& help, const OptionRow& o) {
  // One option may have several entries, and `shown` tells them apart: --loop has one under its
  // plain name and one as "--loop=N". An optional value is not added below, so the bare form is
  // what shows by default.
  if (!help.shown.empty()) return std::string(help.shown);
  std::string shown = o.shortName != 0 ? std::string{'-', o.shortName, ',', ' '} : std::string();
  shown += o.name;
  if (o.value == OptionValue::Required) shown += "=" + std::string(o.valueName);
  return shown;
}

// A part of the help text. The entries themselves stay with the options, which name their section.
struct SectionText {
  HelpSection section;
  std::string_view title;
  std::string_view after;  // a paragraph that follows the section, or ""
};

// The order here is the order of the help. HelpText walks this list, so a HelpSection that is
// missing from it would leave its entries unprinted.
constexpr SectionText kSections[] = {
    {HelpSection::FullScreen, "Full screen:", ""},
    {HelpSection::SelfTest, "Self-test without the screen:",
     R"(Timing: so that its waits end on time on a busy machine, qzcheck runs at the
real-time priority SCHED_FIFO 10 where the user may have it (root,
CAP_SYS_NICE, or an RLIMIT_RTPRIO of 1 or more, which gives up to that level),
else at a raised nice (down to -20, as far as RLIMIT_NICE allows), else as it
was started, and under the normal policy with the fair scheduler's shortest
slice (100 us, Linux 6.12 on); it drops it for the DOS shell and at the end,
and its waits stay sleeps. A report's start record names what the run had:
"priority" is "fifo:10", "nice:-20" (or the nice allowed) or "normal", and
"slice_us" is 100 or 0.
)"},
    {HelpSection::Station, "Several boxes at once:", ""},
    {HelpSection::Other, "Other:", ""},
};

}  // namespace

std::string HelpEntry(std::string_view shown, std::string_view text) {
  std::string out = "  " + std::string(shown);
  // A name that leaves fewer than two blanks before the column puts its text below it.
  if (out.size() + 2 > kHelpIndent) {
    out += '\n';
    out.append(kHelpIndent, ' ');
  } else {
    // The test above guarantees at least two blanks between name and text, and also that this
    // subtraction does not wrap.
    out.append(kHelpIndent - out.size(), ' ');
  }
  // Each line break in the text is followed by the indent, which lines up the further lines. The
  // text must not end with a break: that would leave a line of blanks, as the closing one is added
  // at the end.
  for (const char c : text) {
    out += c;
    if (c == '\n') out.append(kHelpIndent, ' ');
  }
  return out + '\n';
}

std::string HelpText() {
  std::string out = UsageLines() + R"(
Hardware diagnostic of the QZ-9100 device programmer on a PC printer port.
Without --self-test, qzcheck runs full screen (on a terminal of 80 x 24 or
more) with a pull-down menu: the Textool self-test once or in a loop, the
printer-port address, a shell and the help pages. With --self-test it runs
the self-test without the screen and without a terminal: on stdout a
line for each step (for each pass in a loop) and a result line, PASS, FAIL or
STOPPED; a failing step's line is followed by what it read (the register, the
value expected and read, the suspect pins), and the socket picture marks the
failing and the suspect pins; on a terminal a progress line is kept up to date.
)";
  // The whole option table is walked once for each section, so an option with help in two of them,
  // such as --port, appears under both, each time with the words written for that section.
  for (const SectionText& section : kSections) {
    out += "\n" + std::string(section.title) + "\n";
    for (const OptionRow& o : ProgramOptions()) {
      for (const OptionHelp& help : o.help) {
        if (help.section == section.section) out += HelpEntry(Shown(help, o), help.text);
      }
    }
    if (!section.after.empty()) out += "\n" + std::string(section.after);
  }
  out += R"(
An unknown option (--name, or -x: the DOS options begin with /) and an
option that takes a value given twice are refused, with exit status 2.

Environment:
)";
  for (const VariableRow& v : ProgramVariables()) {
    // Text from a function is preferred to the literal, and a variable with neither is passed over
    // in silence.
    if (v.helpFrom != nullptr) {
      out += HelpEntry(v.name, v.helpFrom());
    } else if (!v.help.empty()) {
      out += HelpEntry(v.name, v.help);
    }
  }
  // These exit statuses are prose and follow no constant. RunBatchProbe and RunBatchSelfTest
  // return 2 when the port cannot be had, 3 when no box answers and 4 when the machine is too
  // fast, so a change there must be repeated here by hand.
  return out + R"(
Exit status:
  0       full screen: left through Quit or with Q at the probe prompt;
          self-test: every step of every pass passed; --probe: a box answers;
          --list-ports: at least one port listed; --summary: every run
          read passed
  1       self-test: a step failed; full screen: a setting file could not be
          saved at Quit, a report line could not be written, or the machine
          is too fast for the delay calibration; --list-ports: no port;
          --summary: a run failed, was void or lost or was cut short (no end
          record), or the files hold no run
  2       a bad option or address, a report or trace file that cannot be
          opened, or a port that cannot be had (no /dev/parportN at the
          address, a device that cannot be opened, no permission); self-test:
          stdout, a report line or the metrics file could not be written (the
          run goes on to its end, stderr says so), or the trace's or report's
          reader could not keep up (the run stops with the box at rest and
          reset); --summary: a file could not be read (the others are summed
          up all the same)
  3       self-test, --probe: a port is there, but no programmer answers
          on it; self-test: the box stopped answering during the run (LOST:
          no pin charged)
  4       self-test: the timing was disturbed (the program was stopped or
          starved during a wait), or the machine is too fast for the delay
          calibration; run it again
  128+N   signal N ended the run, after the box was reset and the port idled

Examples:
  QZCHECK_PORT=sim qzcheck
          the full screen with the simulated box, no hardware needed
  qzcheck --self-test --report=results.jsonl
          one self-test at the port of the setting files, its record appended
  qzcheck --self-test --loop=100 --address=LPT2 --quiet
          a burn-in of 100 passes at 0x378, without tones
  qzcheck --self-test --loop --report=burn-in.jsonl >burn-in.log
          passes until a step fails or the run is stopped (Ctrl-C, kill)
  qzcheck --self-test --loop=500 --keep-going --report=burn-in.jsonl
          500 passes whatever fails; which pins fail, and how often
  qzcheck --self-test --duration=8h --keep-going --report=night.jsonl
          a night's burn-in: passes for 8 hours, the last one finished
  qzcheck --summary burn-in.jsonl results.jsonl
          what the runs of both reports found, run by run and in total
  qzcheck --summary --format=csv --html=line.html reports/*.jsonl >runs.csv
          a row a run for a spreadsheet, and a page for a browser

More in qzcheck(1).
)";
}

}  // namespace qz
