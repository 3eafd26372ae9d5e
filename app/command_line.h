// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: the two DOS options of the full screen ("/BW", "/D")
// and the long options of the Linux tool (--help, --self-test, ...).
#pragma once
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
  enum class Mode { FullScreen, Help, Version, ListPorts, SelfTest, Summary };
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
  // --summary FILE...: the reports to sum up (every argument that is not a long option).
  std::vector<std::string> summaryFiles;
  SummaryFormat summaryFormat = SummaryFormat::Text;  // --format=text|csv|json
  std::string summaryPage;                            // --html=PAGE, empty: none
};

inline constexpr std::string_view kReportToStandardOutput = "-";

// The arguments after argument 0 that start with "--" are long options, "-h"
// and "-V" their short forms; an argument "--" ends them (what follows is not
// taken as one). A value that an option needs follows "=" or comes as the
// next argument ("--address 378"). Other arguments are left to
// ReadDosOptions in the full screen, and refused with --self-test. On a bad
// option returns nothing and puts one line, without line end and without the
// program's name, in *error.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string* error);

// Every long option the parser takes, as "--name".
const std::vector<std::string>& LongOptionNames();
// The one-letter form of a long option ("-h" for "--help"), or "" when it has none.
std::string ShortOptionFor(std::string_view longName);

// What --help and --version print (each ends with a line end).
std::string HelpText();
std::string VersionText();

}  // namespace qz
