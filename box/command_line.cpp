// SPDX-License-Identifier: GPL-2.0-or-later
#include "box/command_line.h"

#include "platform/host/quote.h"

namespace qz::box {

// Turns the program's arguments into a mode, a mount point and an option text, and supplies the
// texts that help and version requests print. The option text passes through the first parser
// unread; ParseBoxOptions takes it apart later, so a bad box option surfaces only after the
// command line itself was accepted. Both parsers stop at the first error they meet, fill *error
// and return nothing.
std::optional<BoxCommandLine> ParseBoxCommandLine(std::span<const std::string> args, std::string* error) {
  BoxCommandLine line;
  bool help = false, version = false, endOfOptions = false;
  std::string positional[2];
  size_t count = 0;
  for (const std::string& arg : args) {
    // Only the first "--" is swallowed. After it every argument is positional, so "-- -x" gives
    // the mount point "-x", and a second "--" counts as a positional too.
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && (arg == "-h" || arg == "--help")) {
      help = true;
    } else if (!endOfOptions && (arg == "-V" || arg == "--version")) {
      version = true;
    } else if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + QuoteForMessage(arg) + " (qzbox --help lists them)";
      return std::nullopt;
    } else if (count == 2) {
      *error = "too many arguments: " + QuoteForMessage(arg) +
               " (the box's options are one argument, separated by commas: stuck-low=17,variant=8)";
      return std::nullopt;
    } else {
      // The branch above has turned away a third positional, so count is 0 or 1 here and the index
      // stays inside the array. A lone "-" and an empty string also land here.
      positional[count++] = arg;
    }
  }
  // --help and --version answer alone: an argument beside them is refused.
  if (help || version) {
    if (count > 0) {
      *error =
          std::string(help ? "--help" : "--version") + " takes no other argument: " + QuoteForMessage(positional[0]);
      return std::nullopt;
    }
    // With both flags given, help wins.
    line.mode = help ? BoxCommandLine::Mode::Help : BoxCommandLine::Mode::Version;
    return line;
  }
  // An empty first argument, as from an unset quoted shell variable, counts as no mount point.
  if (count == 0 || positional[0].empty()) {
    *error = "no mount point given (usage: qzbox MOUNTPOINT [OPTIONS])";
    return std::nullopt;
  }
  line.mountPoint = positional[0];
  // Still empty when only the mount point was given.
  line.options = positional[1];
  return line;
}

std::optional<sim::Options> ParseBoxOptions(std::string_view text, std::string* error) {
  // Options qzbox does not take: the two that mean nothing behind one port,
  // named before the box's own errors, and the port record of qzcheck's own box.
  static constexpr std::string_view kMeaningless[] = {"at", "absent", "record"};
  size_t from = 0;
  // With "variant=8,at=1" from goes 0, 10, 15 and the loop ends, as the size is 14. from may equal
  // the size (empty text, trailing comma): substr then yields an empty item, while a larger from
  // would throw.
  while (from <= text.size()) {
    // Without a further comma find returns npos, which min cuts to the end of the text.
    const size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view item = text.substr(from, comma - from);
    // An item without '=' is its own name, so "absent" and "absent=1" are both refused. Names must
    // match whole: "after=5" passes.
    const std::string_view name = item.substr(0, item.find('='));
    if (name == "at") {
      *error = "sim: option " + QuoteForMessage(item) +
               " means nothing to qzbox: the box answers at the address of the port that drives its file";
      return std::nullopt;
    }
    if (name == "absent") {
      *error = "sim: option 'absent' means nothing to qzbox: for a port with no box, drive a port that has none";
      return std::nullopt;
    }
    if (name == "record") {
      *error = "sim: option 'record' means nothing to qzbox: it records the writes to qzcheck's own simulated box";
      return std::nullopt;
    }
    from = comma + 1;
  }
  return sim::ParseOptions(text, error, kMeaningless);
}

std::string BoxHelpText() {
  // A closing parenthesis directly followed by a double quote would end this raw string early.
  return R"(Usage: qzbox MOUNTPOINT [OPTIONS]
       qzbox -h | --help | -V | --version

Serves the simulated QZ-9100 behind a printer port as MOUNTPOINT/parport0, a
file that answers the ioctls of Linux's ppdev driver (PPCLAIM, PPWDATA,
PPRSTATUS, ...), so that the real port paths can be tried without the box:
qzcheck's ppdev backend (QZCHECK_PORT=ppdev:MOUNTPOINT/parport0), or a QEMU
guest whose printer port passes through to the file (-chardev
parallel,path=MOUNTPOINT/parport0). Once the file is served its path is
printed on stdout, one line; qzbox stays in the foreground until Ctrl-C,
SIGTERM or SIGHUP, then unmounts it. It needs FUSE (/dev/fuse, fuse3).

OPTIONS          the simulated box's options, as after sim: in QZCHECK_PORT
                 (qzcheck(1)), one argument with commas between them:
                 variant=K, after=SECONDS and the faults (stuck-low=17,
                 short=3:12, flaky=20:30:7, ...). at= and absent mean nothing
                 behind one port and are refused. The box keeps its own
                 clock: cap-slow, vop-slow and after= act in real time.
  -h, --help     show this help
  -V, --version  show the version

Exit status: 0 after a signal or an unmount from outside, 1 when serving
fails, 2 for a bad option or an unusable mount point (missing, not a
directory, not empty, already mounted, a dead mount that cannot be cleared)
or no FUSE. A dead mount that a killed qzbox left behind is cleared.

Examples:
  mkdir -p /tmp/qz && qzbox /tmp/qz stuck-low=17 &
  QZCHECK_PORT=ppdev:/tmp/qz/parport0 qzcheck --self-test
)";
}

// Ends its own line, because main prints the text with fputs, which adds none.
std::string BoxVersionText() { return std::string("qzbox ") + QZ_BOX_VERSION + "\n"; }

}  // namespace qz::box
