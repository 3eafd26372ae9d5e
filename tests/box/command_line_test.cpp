// SPDX-License-Identifier: GPL-2.0-or-later
// qzbox's arguments: the box's options as sim: takes them, with the two
// that mean nothing behind one port refused, and the mount point.
#include "box/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/param_names.h"

namespace qz::box {
namespace {

// Checks how qzbox reads its arguments, first the option word and then the whole command line, and
// ends with its help, version and manual page. The option tests use the simulator's own parser as
// the reference: both get the same text and must agree on the values or on the error. The command
// line tests run a table through ParseBoxCommandLine, where a row holds either the expected fields
// or a piece of the error.
TEST(BoxOptions, AreParsedAsTheSimulatorsWithItsErrors) {
  for (const char* text : {"", "stuck-low=17", "flaky=20:30:7,variant=8", "after=5,cap-slow=32", "short=3:12"}) {
    std::string boxError, simError;
    const std::optional<sim::Options> box = ParseBoxOptions(text, &boxError);
    const std::optional<sim::Options> simulated = sim::ParseOptions(text, &simError);
    ASSERT_TRUE(box.has_value()) << text << ": " << boxError;
    ASSERT_TRUE(simulated.has_value());
    EXPECT_EQ(box->faults, simulated->faults) << text;
    EXPECT_EQ(box->variantCode, simulated->variantCode) << text;
    EXPECT_EQ(box->afterSeconds, simulated->afterSeconds) << text;
  }
  // These fail in different ways: a pin above 40, a short with one pin, a percentage above 100, a
  // value that is no number, and empty options.
  for (const char* text : {"stuck-low=41", "short=3", "flaky=20:101", "variant=x", ","}) {
    std::string boxError, simError;
    EXPECT_FALSE(ParseBoxOptions(text, &boxError).has_value()) << text;
    EXPECT_FALSE(sim::ParseOptions(text, &simError).has_value()) << text;
    EXPECT_EQ(boxError, simError) << "the same line as QZCHECK_PORT=sim:" << text;
  }
}

TEST(BoxOptions, AddressAndAbsenceAreRefusedWithTheReason) {
  std::string error;
  // The refused option follows a good one, and the error quotes it with its value.
  EXPECT_FALSE(ParseBoxOptions("stuck-low=5,at=378", &error).has_value());
  EXPECT_EQ(error,
            "sim: option 'at=378' means nothing to qzbox: the box answers at the address of the port that drives its "
            "file");
  EXPECT_FALSE(ParseBoxOptions("absent", &error).has_value());
  EXPECT_NE(error.find("'absent' means nothing to qzbox"), std::string::npos) << error;
}

// The unknown option's line lists every option of the simulator's table that
// qzbox takes, and none of those it refuses.
TEST(BoxOptions, AnUnknownOneListsOnlyTheOptionsQzboxTakes) {
  std::string listed, refused;
  // Gives each name without a value and sorts it by the error alone. A name that needs a value
  // fails with some other message and still counts as taken by qzbox, which is why the result of
  // the call is ignored.
  for (const std::string& name : sim::OptionNames()) {
    std::string error;
    ParseBoxOptions(name, &error);
    const bool meaningless = error.find("means nothing to qzbox") != std::string::npos;
    std::string& into = meaningless ? refused : listed;
    into += (into.empty() ? "" : ", ") + name;
  }
  // If nothing were refused, the comparison below would not show that refused options are left
  // out.
  ASSERT_NE(refused, "");
  std::string error;
  EXPECT_FALSE(ParseBoxOptions("stuck-low=5,bogus", &error).has_value());
  // The list must keep the order of the simulator's table, joined by a comma and a blank, since it
  // was built that way above.
  EXPECT_EQ(error, "sim: unknown option 'bogus'; the options are " + listed) << "refused: " << refused;
}

struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  // Compared for accepted arguments only, as are the mount point and the options. A refused row
  // may hold anything here.
  BoxCommandLine::Mode mode;
  const char* mountPoint;
  const char* options;
  const char* error;  // a piece of the error line; null: accepted
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class BoxArguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(BoxArguments, AreTakenOrRefusedWithOneLine) {
  const ArgsCase& c = GetParam();
  std::string error;
  const std::optional<BoxCommandLine> line = ParseBoxCommandLine(c.args, &error);
  if (c.error != nullptr) {
    ASSERT_FALSE(line.has_value());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // There is no parsed line to compare after a refusal.
    return;
  }
  ASSERT_TRUE(line.has_value()) << error;
  EXPECT_EQ(line->mode, c.mode);
  EXPECT_EQ(line->mountPoint, c.mountPoint);
  EXPECT_EQ(line->options, c.options);
}

using M = BoxCommandLine::Mode;
// The order of the checks shows where two errors meet: in "m --help --bogus" the unknown option is
// reported, not the 'm' that --help does not allow. After "--" a dashed word is a plain name, so
// "-m" becomes the mount point. With too many words, the first one beyond the two allowed is
// named.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BoxArguments,
    ::testing::Values(
        ArgsCase{"mount_only", {"/tmp/m"}, M::Serve, "/tmp/m", "", nullptr},
        ArgsCase{"mount_and_options", {"m", "stuck-low=17"}, M::Serve, "m", "stuck-low=17", nullptr},
        ArgsCase{"dash_dash_before_a_dashed_name", {"--", "-m"}, M::Serve, "-m", "", nullptr},
        ArgsCase{"an_unknown_option_even_with_help",
                 {"m", "--help", "--bogus"},
                 M::Help,
                 "",
                 "",
                 "unknown option '--bogus'"},
        ArgsCase{"short_help", {"-h"}, M::Help, "", "", nullptr},
        ArgsCase{"version", {"-V"}, M::Version, "", "", nullptr},
        ArgsCase{"version_with_an_argument",
                 {"--version", "extra"},
                 M::Version,
                 "",
                 "",
                 "--version takes no other argument: 'extra'"},
        ArgsCase{"help_after_a_mount_point", {"m", "-h"}, M::Help, "", "", "--help takes no other argument: 'm'"},
        ArgsCase{"nothing", {}, M::Serve, "", "", "no mount point given"},
        ArgsCase{"unknown_option", {"--mount=m"}, M::Serve, "", "", "unknown option '--mount=m'"},
        ArgsCase{"two_option_words",
                 {"m", "stuck-low=1", "short=3:12"},
                 M::Serve,
                 "",
                 "",
                 "too many arguments: 'short=3:12'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxTexts, HelpAndVersion) {
  EXPECT_EQ(BoxVersionText(), std::string("qzbox ") + QZ_PROJECT_VERSION + "\n");
  const std::string help = BoxHelpText();
  for (const char* piece :
       {"Usage: qzbox MOUNTPOINT [OPTIONS]", "--help", "--version", "QZCHECK_PORT=ppdev:", "Exit status"}) {
    EXPECT_NE(help.find(piece), std::string::npos) << piece;
  }
  // The lambda cuts the help into lines without their newlines, so the length checked below is the
  // text alone. The loop keeps the returned vector alive until it ends.
  for (const std::string& l : [&] {
         std::vector<std::string> lines;
         size_t from = 0;
         while (from < help.size()) {
           const size_t end = help.find('\n', from);
           lines.push_back(help.substr(from, end - from));
           from = end + 1;
         }
         return lines;
       }()) {
    // Keeps the help inside a terminal of 80 columns.
    EXPECT_LE(l.size(), 79u) << l;
  }
}

TEST(BoxManualPage, GroffTakesItAndItDescribesTheArgumentsAndTheRequests) {
  const std::string page = std::string(QZ_SOURCE_DIR) + "/doc/qzbox.1";
  // A machine without groff skips this test rather than failing it, and the search for the pieces
  // below is skipped with it.
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "skipped: groff not installed";
  std::string warnings;
  // -z drops the formatted page and -ww turns on every warning. With the error stream joined to
  // the pipe, whatever is read here is a complaint about the page.
  if (FILE* p = popen(("groff -man -ww -z " + page + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) warnings += buf;
    pclose(p);
  }
  EXPECT_EQ(warnings, "");
  std::ifstream in(page);
  std::stringstream text;
  text << in.rdbuf();
  // The search runs over the page's source and not its formatted text, so dashes appear as the
  // roff escape \- and options with their macro, as in ".B at=".
  for (const char* piece :
       {"\\-\\-help", "\\-\\-version", ".B at=",     ".B absent",  "PPCLAIM",          "PPEXCL",    "PPWDATA",
        "PPRDATA",    "PPWCONTROL",    "PPFCONTROL", "PPRCONTROL", "PPRSTATUS",        "PPDATADIR", "PPGETMODES",
        "PPSETMODE",  "PPGETMODE",     "PPNEGOT",    "PPRELEASE",  "fusermount3 \\-u", "ENOTTY"}) {
    EXPECT_NE(text.str().find(piece), std::string::npos) << piece;
  }
}

}  // namespace
}  // namespace qz::box
