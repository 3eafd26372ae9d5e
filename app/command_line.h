// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: the two DOS options of the full screen ("/BW", "/D")
// and the long options of the Linux tool (--help, --self-test, ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/summary.h"
#include "selftest/run_settings.h"

namespace qz {

// "/BW" and "/D", each compared as a whole and in any letter case. Every
// argument is visited, argument 0 (the program's path) too; any other
// argument means nothing to them.
struct DosOptions {
  bool mono = false;   // "/BW"
  bool quiet = false;  // "/D"
};
DosOptions ReadDosOptions(int argc, const char* const* argv);

struct CommandLine {
  enum class Mode { FullScreen, Help, Version, ListPorts, SelfTest, Summary, Probe, Station };
  Mode mode = Mode::FullScreen;
  // The run's settings the command line gives: "/BW" (MonoDisplay), "/D" on
  // the full screen and --quiet with --self-test (QuietFailure), --loop[=N]
  // (mode, passes), --keep-going, --report=FILE (for the self-test and the
  // full screen; kReportToStandardOutput: the self-test's records on
  // standard output in place of its lines), --label=TEXT. The port comes
  // from --address or the setting files, the trace from the environment
  // (TakeRunSettings).
  RunSettings settings;
  std::optional<uint16_t> address;  // --address: 0, 1 or 2; nothing: the setting files choose
  // --port=SPEC: the backend in the forms of QZCHECK_PORT, checked against the
  // backend table; it wins over the variable. Nothing: the variable chooses.
  std::optional<std::string> port;
  // --summary FILE...: the reports to sum up (every argument that is not a long option).
  std::vector<std::string> summaryFiles;
  SummaryFormat summaryFormat = SummaryFormat::Text;  // --format=text|csv|json (--list-ports: text|json)
  std::string summaryPage;                            // --html=PAGE, empty: none
  std::string stationFile;                            // --station=FILE: the boxes, one a line
  bool summaryAllSockets = false;                     // --sockets=all: every box's socket on the page
};

inline constexpr std::string_view kReportToStandardOutput = "-";

// The modes that run at the port without the screen: --self-test and --probe.
constexpr bool RunsWithoutScreen(CommandLine::Mode mode) {
  return mode == CommandLine::Mode::SelfTest || mode == CommandLine::Mode::Probe;
}

// The arguments after argument 0 that start with "--" are long options, "-h"
// and "-V" their short forms; an argument "--" ends them (what follows is not
// taken as one). A value that an option needs follows "=" or comes as the
// next argument ("--address 378"). Other arguments are left to
// ReadDosOptions in the full screen, and refused with --self-test. On a bad
// option returns nothing and puts one line, without line end and without the
// program's name, in *error.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string* error);

// A set of modes: a bit for each, ModeBit(mode).
using ModeSet = unsigned;
constexpr ModeSet ModeBit(CommandLine::Mode mode) { return 1u << static_cast<unsigned>(mode); }

enum class OptionValue { None, Optional, Required };

// Where --help describes an option: under "Full screen:", "Self-test without
// the screen:" or "Other:".
enum class HelpSection { FullScreen, SelfTest, Station, Other };

// One entry of --help: the option as the entry shows it ("" for its name, with
// "=" and its value's name when it needs one) and its text, a line for each
// line of the help, without the indent.
struct OptionHelp {
  HelpSection section = HelpSection::Other;
  std::string_view shown{};
  std::string_view text{};
};

// One option of the command line, all that the parser, the mode checks,
// --help, the completion and the manual page's tests know of it. --help
// shows the entries and the usage lines in the order of the rows.
struct OptionRow {
  std::string_view name{};  // "--self-test"; "/BW": a DOS option, compared whole in any letter case
  char shortName = 0;       // 'h' for "-h", or 0
  OptionValue value = OptionValue::None;
  bool repeatable = false;                     // a value given again adds to the others (its take refuses what clashes)
  std::string_view valueName{};                // in "--address needs a value: --address=ADDR"; --loop[=N]
  std::string_view usage{};                    // its word in the usage lines, when not name[=valueName]
  std::optional<CommandLine::Mode> selects{};  // the mode it asks for
  ModeSet modes = 0;                           // the modes it goes with (--help and --version take every option)
  std::string_view conflicts{};                // an option it does not go with
  std::string_view needs{};                    // an option it goes with only, and why
  std::string_view needsOr{};                  // another that does as well as `needs`, or ""
  std::string_view needsWhy{};
  std::string_view formElsewhere{};  // a DOS option: its long form in the mode that refuses it
  std::string_view bareValue{};      // an optional value: what it is, when given after a blank
  std::string_view bareMeans{};      // and what the option means without it
  std::vector<OptionHelp> help{};
  // Its code: takes the value given (nothing: none given) into the line,
  // or refuses it; and, once the mode is known, settles what depends on it.
  bool (*take)(std::optional<std::string_view> value, CommandLine& line, std::string* error) = nullptr;
  bool (*settle)(CommandLine& line, bool given, std::string* error) = nullptr;

  bool dos() const { return name.substr(0, 1) == "/"; }
};

// The program's options, in the order --help shows them.
const std::vector<OptionRow>& ProgramOptions();

// An environment variable the program reads (or sets for the shell it runs):
// its --help entry (none when only the manual page tells of it), a line for
// each line of the help, or a function that writes it from a table.
struct VariableRow {
  std::string_view name{};
  std::string_view help{};
  std::string (*helpFrom)() = nullptr;
};

const std::vector<VariableRow>& ProgramVariables();

// Whether `text` is a label as --label takes it: 1 to kMaxLabelCharacters
// printable characters of UTF-8, no control character.
inline constexpr size_t kMaxLabelCharacters = 64;
bool IsLabelText(std::string_view text);

// Every long option the parser takes, as "--name".
const std::vector<std::string>& LongOptionNames();
// The one-letter form of a long option ("-h" for "--help"), or "" when it has none.
std::string ShortOptionFor(std::string_view longName);
// The words the shell's completion offers for the options: "--report=" for
// one that needs a value, both "--loop" and "--loop=" for an optional one.
std::vector<std::string> CompletionWords();

// The entries of --help: their texts start at column kHelpIndent and keep
// within kHelpWidth.
inline constexpr size_t kHelpIndent = 19;
inline constexpr size_t kHelpWidth = 78;
inline constexpr size_t kHelpTextWidth = kHelpWidth - kHelpIndent;

// One entry of --help: `shown` after two blanks, then the text's lines, each
// in the column of the entries' texts (the first below `shown` when that
// leaves no room); ends with a line end.
std::string HelpEntry(std::string_view shown, std::string_view text);

// What --help and --version print (each ends with a line end).
std::string HelpText();
std::string VersionText();

}  // namespace qz
