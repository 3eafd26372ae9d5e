// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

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

enum class Value { None, Optional, Required };

enum class Option {
  Help,
  Version,
  ListPorts,
  SelfTest,
  Loop,
  Address,
  Report,
  Quiet,
  Summary,
  KeepGoing,
  Format,
  Html,
  Label
};

struct LongOption {
  std::string_view name;  // without the leading "--"
  char shortName;         // its one-letter form "-X", or 0
  Option option;
  Value value;  // a Required value follows "=" or comes as the next argument
};

constexpr LongOption kLongOptions[] = {
    {"help", 'h', Option::Help, Value::None},          {"version", 'V', Option::Version, Value::None},
    {"list-ports", 0, Option::ListPorts, Value::None}, {"self-test", 0, Option::SelfTest, Value::None},
    {"loop", 0, Option::Loop, Value::Optional},        {"address", 0, Option::Address, Value::Required},
    {"report", 0, Option::Report, Value::Required},    {"quiet", 0, Option::Quiet, Value::None},
    {"summary", 0, Option::Summary, Value::None},      {"keep-going", 0, Option::KeepGoing, Value::None},
    {"format", 0, Option::Format, Value::Required},    {"html", 0, Option::Html, Value::Required},
    {"label", 0, Option::Label, Value::Required},
};

// The largest N of --loop=N: a run of that many passes outlasts any burn-in.
constexpr uint64_t kMaxLoopPasses = 1000000000;

// The longest --label, in characters.
constexpr size_t kMaxLabelCharacters = 64;

// The characters of UTF-8 text, when it is valid UTF-8 holding no control
// character (C0, DEL or C1); else nothing.
std::optional<size_t> PrintableCharacters(std::string_view text) {
  struct Form {
    unsigned char first, last;  // the lead bytes of the form
    size_t length;
    uint32_t least;  // the smallest code point it may carry (none overlong)
  };
  static constexpr Form kForms[] = {
      {0x00, 0x7F, 1, 0}, {0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const Form* form = nullptr;
    for (const Form& f : kForms) {
      if (lead >= f.first && lead <= f.last) form = &f;
    }
    if (form == nullptr || text.size() - i < form->length) return std::nullopt;
    uint32_t code = form->length == 1 ? lead : lead & (0x7Fu >> form->length);
    for (size_t k = 1; k < form->length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3Fu);
    }
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (control || surrogate || code < form->least || code > 0x10FFFF) return std::nullopt;
    i += form->length;
  }
  return count;
}

// An argument that is no option: what --self-test says of it.
struct Operand {
  std::string_view text;
  bool afterBareLoop;  // it came right after a --loop without "="
};

bool TakeOption(const LongOption& o, std::optional<std::string_view> value, CommandLine& line, bool* given,
                std::string* error) {
  const std::string name = "--" + std::string(o.name);
  if (o.value == Value::None && value) {
    *error = "option " + name + " takes no value";
    return false;
  }
  if (o.value == Value::Required && (!value || value->empty())) {
    *error = "option " + name + " needs a value: " + name +
             (o.option == Option::Address  ? "=ADDR"
              : o.option == Option::Format ? "=text|csv|json"
              : o.option == Option::Label  ? "=TEXT"
                                           : "=FILE");
    return false;
  }
  // One value holds: a second one is refused rather than silently chosen.
  if (o.value != Value::None && given[static_cast<int>(o.option)]) {
    *error = "option " + name + " given twice; give it once";
    return false;
  }
  given[static_cast<int>(o.option)] = true;
  switch (o.option) {
    case Option::Help:
    case Option::Version:
    case Option::ListPorts:
    case Option::SelfTest:
    case Option::Summary:
    case Option::Quiet:  // taken once the mode is known
      break;
    case Option::KeepGoing:
      line.settings.keepGoing = true;
      break;
    case Option::Loop: {
      line.settings.mode = SelfTestMode::Loop;
      line.settings.passes = 0;
      if (!value) break;
      const std::optional<uint64_t> n = ParseDecimal(*value);
      if (!n || *n < 1 || *n > kMaxLoopPasses) {
        *error = "--loop=" + QuoteForMessage(*value) + ": the number of passes must be a whole number from 1 to " +
                 std::to_string(kMaxLoopPasses);
        return false;
      }
      line.settings.passes = static_cast<uint32_t>(*n);
      break;
    }
    case Option::Address: {
      const std::optional<uint16_t> index = ParsePrinterPortAddress(*value);
      if (!index) {
        *error = "--address=" + QuoteForMessage(*value) + " is not a printer-port address; use " +
                 std::string(kPrinterPortAddressForms);
        return false;
      }
      line.address = *index;
      break;
    }
    case Option::Report:
      line.settings.reportPath = std::string(*value);
      break;
    case Option::Format:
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
      break;
    case Option::Html:
      line.summaryPage = std::string(*value);
      break;
    case Option::Label: {
      const std::optional<size_t> characters = PrintableCharacters(*value);
      if (!characters || *characters > kMaxLabelCharacters) {
        *error = "--label=" + QuoteForMessage(*value) + ": a label is 1 to " + std::to_string(kMaxLabelCharacters) +
                 " printable characters (UTF-8), no control character";
        return false;
      }
      line.settings.label = std::string(*value);
      break;
    }
  }
  return true;
}

// The refusal of an argument that means nothing to the mode `mode` ("--self-test", "--list-ports").
std::string OperandError(const Operand& operand, std::string_view mode) {
  if (operand.afterBareLoop && ParseDecimal(operand.text)) {
    return "--loop takes its count after '=' only: --loop=" + std::string(operand.text) +
           " (a bare --loop runs until a step fails)";
  }
  if (SameIgnoringCase(operand.text, "/D"))
    return "/D goes with the full screen only; --quiet is its form for --self-test";
  if (SameIgnoringCase(operand.text, "/BW")) return "/BW goes with the full screen only";
  return "the argument " + QuoteForMessage(operand.text) + " means nothing to " + std::string(mode) +
         "; qzcheck --help lists the options";
}

}  // namespace

DosOptions ReadDosOptions(int argc, const char* const* argv) {
  DosOptions dos;
  for (int i = argc - 1; i >= 0; --i) {
    if (argv[i] == nullptr) continue;
    if (SameIgnoringCase(argv[i], "/BW")) {
      dos.mono = true;
    } else if (SameIgnoringCase(argv[i], "/D")) {
      dos.quiet = true;
    }
  }
  return dos;
}

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string* error) {
  std::string scratch;
  std::string* err = error != nullptr ? error : &scratch;
  CommandLine line;
  const DosOptions dos = ReadDosOptions(argc, argv);
  line.settings.MonoDisplay = dos.mono;
  line.settings.QuietFailure = dos.quiet;
  bool given[std::size(kLongOptions)] = {};
  std::vector<Operand> operands;
  bool optionsEnded = false;
  bool lastWasBareLoop = false;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    const bool afterBareLoop = std::exchange(lastWasBareLoop, false);
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    const LongOption* option = nullptr;
    std::optional<std::string_view> value;
    if (!optionsEnded && arg.substr(0, 2) == "--") {
      const size_t eq = arg.find('=');
      const std::string_view name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
      if (eq != std::string_view::npos) value = arg.substr(eq + 1);
      for (const LongOption& o : kLongOptions) {
        if (o.name == name) option = &o;
      }
      if (option == nullptr) {
        *err = "unknown option " + QuoteForMessage(arg.substr(0, eq)) + "; qzcheck --help lists the options";
        return std::nullopt;
      }
    } else if (!optionsEnded && arg.size() >= 2 && arg[0] == '-') {
      // The DOS options begin with '/': an argument "-x" is meant as an option
      // of ours, and one we do not know must not start the full screen.
      for (const LongOption& o : kLongOptions) {
        if (arg.size() == 2 && o.shortName != 0 && o.shortName == arg[1]) option = &o;
      }
      if (option == nullptr) {
        *err = "unknown option " + QuoteForMessage(arg) + "; qzcheck --help lists the options";
        return std::nullopt;
      }
    }
    if (option == nullptr) {
      operands.push_back({arg, afterBareLoop});
      continue;
    }
    // "--address 378": a required value may come as the next argument, unless that is an option.
    if (option->value == Value::Required && !value && i + 1 < argc && argv[i + 1] != nullptr &&
        std::string_view(argv[i + 1]).substr(0, 2) != "--") {
      value = argv[++i];
    }
    lastWasBareLoop = option->option == Option::Loop && !value;
    if (!TakeOption(*option, value, line, given, err)) return std::nullopt;
  }

  auto has = [&](Option o) { return given[static_cast<int>(o)]; };
  // --help and --version answer whatever else is given with them.
  if (has(Option::Help)) {
    line.mode = CommandLine::Mode::Help;
    return line;
  }
  if (has(Option::Version)) {
    line.mode = CommandLine::Mode::Version;
    return line;
  }
  if (has(Option::Summary)) {
    bool alone = true;
    for (Option o : {Option::SelfTest, Option::ListPorts, Option::Report, Option::Loop, Option::Address, Option::Quiet,
                     Option::KeepGoing, Option::Label}) {
      alone = alone && !has(o);
    }
    if (!alone) {
      *err = "--summary takes report files, --format and --html, and no other option";
      return std::nullopt;
    }
    if (operands.empty()) {
      *err = "--summary needs the report files to read: --summary FILE...";
      return std::nullopt;
    }
    line.mode = CommandLine::Mode::Summary;
    for (const Operand& o : operands) line.summaryFiles.emplace_back(o.text);
    return line;
  }
  for (Option o : {Option::Format, Option::Html}) {
    if (has(o)) {
      *err = std::string(o == Option::Format ? "--format" : "--html") + " goes with --summary only";
      return std::nullopt;
    }
  }
  if (has(Option::ListPorts) && has(Option::SelfTest)) {
    *err = "--list-ports and --self-test do not go together";
    return std::nullopt;
  }
  if (!has(Option::SelfTest)) {
    for (Option o : {Option::Loop, Option::Address, Option::Quiet, Option::KeepGoing}) {
      if (!has(o)) continue;
      for (const LongOption& l : kLongOptions) {
        if (l.option == o) *err = "--" + std::string(l.name) + " goes with --self-test only";
      }
      return std::nullopt;
    }
  }
  if (has(Option::ListPorts) && has(Option::Report)) {
    *err = "--report goes with --self-test or the full screen, not with --list-ports";
    return std::nullopt;
  }
  if (has(Option::ListPorts) && has(Option::Label)) {
    *err = "--label goes with --self-test or the full screen, not with --list-ports";
    return std::nullopt;
  }
  if (has(Option::KeepGoing) && !has(Option::Loop)) {
    *err = "--keep-going goes with --loop only: a single run has no next pass (--self-test --loop[=N] --keep-going)";
    return std::nullopt;
  }
  if ((has(Option::SelfTest) || has(Option::ListPorts)) && !operands.empty()) {
    *err = OperandError(operands.front(), has(Option::SelfTest) ? "--self-test" : "--list-ports");
    return std::nullopt;
  }
  if (!has(Option::SelfTest) && !has(Option::ListPorts) && line.settings.reportPath == kReportToStandardOutput) {
    *err = "--report=- goes with --self-test only: the full screen owns standard output";
    return std::nullopt;
  }
  if (has(Option::ListPorts)) line.mode = CommandLine::Mode::ListPorts;
  if (has(Option::SelfTest)) {
    // --quiet is the form of "/D" without the screen.
    line.mode = CommandLine::Mode::SelfTest;
    line.settings.QuietFailure = has(Option::Quiet);
  }
  return line;
}

const std::vector<std::string>& LongOptionNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const LongOption& o : kLongOptions) v.push_back("--" + std::string(o.name));
    return v;
  }();
  return names;
}

std::string ShortOptionFor(std::string_view longName) {
  for (const LongOption& o : kLongOptions) {
    if ("--" + std::string(o.name) == longName && o.shortName != 0) return std::string{'-', o.shortName};
  }
  return "";
}

std::string VersionText() { return std::string("qzcheck ") + kProgramVersion + "\n"; }

std::string HelpText() {
  return R"(Usage: qzcheck [/BW] [/D] [--report=FILE] [--label=TEXT]
       qzcheck --self-test [--loop[=N]] [--keep-going] [--address=ADDR]
                           [--report=FILE] [--label=TEXT] [--quiet]
       qzcheck --summary [--format=text|csv|json] [--html=PAGE] FILE...
       qzcheck --list-ports | -h | --help | -V | --version

Hardware diagnostic of the QZ-9100 device programmer on a PC printer port.
Without --self-test, qzcheck runs full screen (on a terminal of 80 x 24 or
more) with a pull-down menu: the Textool self-test once or in a loop, the
printer-port address, a shell and five help pages. With --self-test it runs
the ten-step self-test without the screen and without a terminal: on stdout a
line for each step (for each pass in a loop) and a result line, PASS, FAIL or
STOPPED; a failing step's line is followed by what it read (the register, the
value expected and read, the suspect pins), and the socket picture marks the
failing and the suspect pins; on a terminal a progress line is kept up to date.

Full screen:
  /BW              every window in black and white, as on a monochrome adapter
  /D               a failing single self-test shows P<pin>, without the
                   failure tones (--quiet is its form for --self-test)
                   (/BW and /D are compared whole, in any letter case; any
                   other argument that is no option is ignored)
  --report=FILE    append a record of every self-test run to FILE (JSON Lines)
  --label=TEXT     the box's serial number or the station, for the records

Self-test without the screen:
  --self-test      run the self-test once, at the address the setting files
                   QZCHECK.dat and access.dat choose (they are never written)
  --loop           run passes until a step fails or a signal ends the run
  --loop=N         stop after N passes (N >= 1; with = only: --loop 3 is
                   refused, as is any argument that is no option)
  --keep-going     with --loop: a failing pass is reported and the next pass
                   starts after the usual reset and waits, until N passes or a
                   signal; the result line counts the failing passes by
                   pin: FAIL: 3 of 500 passes failed; pin 20 in 3 (step 3)
  --address=ADDR   the port: 3BC, 378 or 278 (0x optional, any case) or
                   LPT1, LPT2, LPT3 (0x3BC, 0x378, 0x278); --address ADDR too
  --report=FILE    append JSON Lines records to FILE (created when missing);
                   --report FILE too; --report=- writes them to stdout in
                   place of the lines; an attempt on which no box answers
                   leaves its records too ("result":"no-answer")
  --label=TEXT     the box: its serial number, a station (1 to 64 printable
                   characters); the first line says it, the start record
                   names it as "label", beside "host" and "device"
  --quiet          no failure tones and no pin picture

Timing: so that its waits end on time on a busy machine, qzcheck runs at the
real-time priority SCHED_FIFO 10 where the user may have it (root,
CAP_SYS_NICE, or an RLIMIT_RTPRIO of 1 or more, which gives up to that level),
else at a raised nice (down to -20, as far as RLIMIT_NICE allows), else as it
was started, and under the normal policy with the fair scheduler's shortest
slice (100 us, Linux 6.12 on); it drops it for the DOS shell and at the end,
and its waits stay sleeps. A report's start record names what the run had:
"priority" is "fifo:10", "nice:-20" (or the nice allowed) or "normal", and
"slice_us" is 100 or 0.

Other:
  --summary FILE...
                   sum up the runs in reports written by --report (any
                   number of files, - for stdin): per run and in total the
                   passes run and failed, failures by step and by pin, the
                   first and last failure, the longest stretch without one,
                   and the socket with the failures at each pin; by box
                   (the label of the start record) and in total. Each run
                   is written once its end record is read; a run read twice
                   (the same run id) counts once, and is named
  --format=FORM    the summary as text (the default), csv (a header and a
                   row a run, RFC 4180) or json (an object a line: one a run,
                   then the total)
  --html=PAGE      also write PAGE, one HTML file with nothing to fetch: the
                   runs as a table, each box's socket coloured by how often
                   each pin was the suspect, each burn-in's failures by pin
                   over its passes
  --list-ports     list the parallel ports the kernel knows: node, address,
                   LPT name, modes, and whether this user can open them
  -h, --help       show this help
  -V, --version    show the version

An unknown option (--name, or -x: the DOS options begin with /) and an
option that takes a value given twice are refused, with exit status 2.

Environment:
)" + PortVariableHelp() +
         R"(  QZCHECK_TRACE    write every port access and every wait to this file (not
                   the report's file; a FIFO must have its reader)
  COMSPEC          the interpreter that Function > DOS shell runs
  SHELL            that interpreter when COMSPEC is unset (else /bin/sh)
  PROMPT           set to $P$G$G for that interpreter
  NO_COLOR         set and not empty: no colours, as on a monochrome adapter
  TERM             the terminal type; it decides the colours the screen uses

Exit status:
  0       full screen: left through Quit or with Q at the probe prompt;
          self-test: every step of every pass passed;
          --list-ports: at least one port listed; --summary: every run
          read passed
  1       self-test: a step failed; full screen: a setting file could not be
          saved at Quit, a report line could not be written, or the machine
          is too fast for the delay calibration; --list-ports: no port;
          --summary: a run failed, was void or lost or was cut short (no end
          record), or the files hold no run
  2       a bad option, address or report file, or a port that cannot be had
          (no /dev/parportN at the address, a device that cannot be opened,
          no permission); self-test: stdout or a report line could not be
          written (the run goes on to its end, stderr says so); --summary: a
          file could not be read (the others are summed up all the same)
  3       self-test: a port is there, but no programmer answers on it, or
          the box stopped answering during the run (LOST: no pin charged)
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
  qzcheck --summary burn-in.jsonl results.jsonl
          what the runs of both reports found, run by run and in total
  qzcheck --summary --format=csv --html=line.html reports/*.jsonl >runs.csv
          a row a run for a spreadsheet, and a page for a browser

More in qzcheck(1).
)";
}

}  // namespace qz
