// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_backends.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/command_line.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

// One value of the variable and what ParsePortChoice makes of it. An accepted value is checked
// against backend and argument, a refused one against says; the fields of the other outcome are
// not read.
struct ChoiceCase {
  // An unset variable and an empty one are different cases: unset chooses ppdev, empty is refused.
  std::optional<std::string> value;
  bool ok;
  const char* backend;   // the name of the backend chosen
  const char* argument;  // what it is handed
  const char* says;      // a refusal: what the error says besides the value (null: every form of the table)
};

// The refusal of a name no backend has lists every form of the program's table.
std::string Says(const ChoiceCase& c) {
  // Built from the table when the test runs, so the expected text follows the backends without
  // being repeated here.
  return c.says != nullptr ? c.says : "use " + PortBackendForms(ProgramPortBackends());
}

// GoogleTest calls this to describe the parameter in its output.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << "QZCHECK_PORT " << ::testing::PrintToString(c.value);
  if (!c.ok) {
    *os << " refused, saying \"" << Says(c) << "\"";
    return;
  }
  *os << " -> " << c.backend << " with \"" << c.argument << "\"";
}

// The value itself, "unset" when there is none; a trailing ':' is spelt out so
// that "sim:" and "sim" differ.
std::string ChoiceCaseName(const ::testing::TestParamInfo<ChoiceCase>& info) {
  const ChoiceCase& c = info.param;
  std::string value = c.value ? *c.value : "unset";
  // GoogleTest refuses two tests of the same name in one suite, and punctuation can't stand in a
  // test name, hence the colon in letters.
  if (!value.empty() && value.back() == ':') value += "colon";
  return (c.ok ? "" : "refused_") + test::ParamName(value);
}

class PortChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PortChoiceTest, ParsesTheVariable) {
  const ChoiceCase& c = GetParam();
  std::string error;
  const std::optional<PortChoice> choice = ParsePortChoice(c.value, ProgramPortBackends(), &error);
  // An ASSERT, because the lines after the refusal branch read through choice, which must then
  // hold a value.
  ASSERT_EQ(choice.has_value(), c.ok) << error;
  if (!c.ok) {
    // The dereference relies on each refused case having a value; the one case without a value is
    // an accepted one.
    EXPECT_NE(error.find(*c.value), std::string::npos) << "the error quotes the value: " << error;
    EXPECT_NE(error.find(Says(c)), std::string::npos) << error;
    // The message has to stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    return;
  }
  // Checked before its name is read on the next line.
  ASSERT_NE(choice->backend, nullptr);
  EXPECT_STREQ(choice->backend->name, c.backend);
  EXPECT_EQ(choice->argument, c.argument);
}

// Gives the null in says a readable name in the table below; Says turns it into the full list of
// forms.
constexpr const char* kEveryForm = nullptr;

// The argument is what follows the first colon, handed on as written: "direct:d010,D000" gives
// "d010,D000", with its letter case kept. The address cases sit at the edges: 0xFFF8 is accepted,
// while 0xFFFC and 0xFC are multiples of 4 outside the range, and 0x37A is inside it but leaves a
// remainder of 2. In "direct:D010,D000,1" the split is at the first comma alone, so the complaint
// is about 'D000,1'.
INSTANTIATE_TEST_SUITE_P(
    Values, PortChoiceTest,
    ::testing::Values(
        ChoiceCase{std::nullopt, true, "ppdev", "", ""}, ChoiceCase{"ppdev", true, "ppdev", "", ""},
        ChoiceCase{"ppdev:/dev/parport3", true, "ppdev", "/dev/parport3", ""},
        ChoiceCase{"direct", true, "direct", "", ""}, ChoiceCase{"direct:0xD010", true, "direct", "0xD010", ""},
        ChoiceCase{"direct:d010,D000", true, "direct", "d010,D000", ""},
        ChoiceCase{"direct:100", true, "direct", "100", ""}, ChoiceCase{"direct:0xFFF8", true, "direct", "0xFFF8", ""},
        ChoiceCase{"sim", true, "sim", "", ""}, ChoiceCase{"sim:", true, "sim", "", ""},
        ChoiceCase{"sim:at=378,absent", true, "sim", "at=378,absent", ""},
        ChoiceCase{"sim:record=/nowhere/r", true, "sim", "record=/nowhere/r", ""},  // the open makes the file
        ChoiceCase{"sim:bogus", false, "", "", "unknown option 'bogus'; the options are at, "},
        ChoiceCase{"sim:cap-dead=1", false, "", "", "pin 1 has no capacitor in 'cap-dead=1'; cap-dead takes pins"},
        ChoiceCase{"sim:at=378,short=3:3", false, "", "", "the two pins must differ in 'short=3:3'"},
        ChoiceCase{"sim:flaky=5:101", false, "", "", "percentage '101' is not a whole number 0-100"},
        ChoiceCase{"ppdev:", false, "", "", "names no device node"}, ChoiceCase{"", false, "", "", kEveryForm},
        ChoiceCase{"Direct", false, "", "", kEveryForm}, ChoiceCase{"simulator", false, "", "", kEveryForm},
        ChoiceCase{"parport0", false, "", "", kEveryForm},
        ChoiceCase{"direct:", false, "", "", "an address is missing"},
        ChoiceCase{"direct:0xFC", false, "", "", "0xFC lies outside 0x100-0xFFF8"},
        ChoiceCase{"direct:FFFC", false, "", "", "0xFFFC lies outside 0x100-0xFFF8"},
        ChoiceCase{"direct:0x37A", false, "", "", "0x37A is no multiple of 4"},
        ChoiceCase{"direct:12345", false, "", "", "'12345' is no hexadecimal I/O address"},
        ChoiceCase{"direct:0x", false, "", "", "'0x' is no hexadecimal I/O address"},
        ChoiceCase{"direct:lpt1", false, "", "", "'lpt1' is no hexadecimal I/O address"},
        ChoiceCase{"direct:D010,", false, "", "", "an address is missing"},
        ChoiceCase{"direct:D010,D010", false, "", "", "cannot start at the port itself"},
        ChoiceCase{"direct:D010,D001", false, "", "", "0xD001 is no multiple of 4"},
        ChoiceCase{"direct:D010,D000,1", false, "", "", "'D000,1' is no hexadecimal"}),
    ChoiceCaseName);

// What comes from outside stays on one line and cannot drive the terminal.
TEST(PortChoice, ARefusedArgumentIsQuoted) {
  std::string error;
  EXPECT_FALSE(ParsePortChoice(std::string("direct:\x1b[2J"), ProgramPortBackends(), &error));
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
  // The backslash is doubled in the source, so the error must contain the four visible characters
  // \x1B in place of the single escape byte.
  EXPECT_NE(error.find("'direct:\\x1B[2J'"), std::string::npos) << error;
  EXPECT_NE(error.find("(direct:0xD010,0xD000)"), std::string::npos) << "the error shows the forms: " << error;
}

TEST(PortBackendTable, EveryBackendHasANameFormsHelpAndAnOpenFunction) {
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(ProgramPortBackends().empty());
  for (const PortBackend* backend : ProgramPortBackends()) {
    ASSERT_NE(backend, nullptr);
    // rfind with position 0 can match only at the start, so forms has to begin with the backend's
    // name. In help the name may stand anywhere.
    EXPECT_NE(std::string(backend->forms).rfind(backend->name, 0), std::string::npos) << backend->name;
    EXPECT_NE(std::string(backend->help).find(backend->name), std::string::npos) << backend->name;
    EXPECT_NE(backend->open, nullptr) << backend->name;
  }
}

// --help describes each backend of the table, in its words.
TEST(PortBackendTable, HelpTextComesFromTheTable) {
  const std::string help = HelpText();
  const std::string entry = PortVariableHelp();
  // Pins the start of the entry, which names ppdev as the default, in agreement with the unset
  // case of PortChoiceTest.
  EXPECT_EQ(entry.rfind("  QZCHECK_PORT     the port backend: ppdev (the default:", 0), 0u) << entry;
  EXPECT_NE(help.find(entry), std::string::npos) << "the entry stands in --help as it is";
  // The entry is wrapped and indented for the terminal, which can split a backend's help in the
  // middle. Turning each line break and the blanks after it into one blank undoes that: "a\n    b"
  // becomes "a b", and the help text can be found whole.
  std::string flowing;
  for (size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] == '\n') {
      flowing += ' ';
      while (i + 1 < entry.size() && entry[i + 1] == ' ') ++i;
    } else {
      flowing += entry[i];
    }
  }
  for (const PortBackend* backend : ProgramPortBackends()) {
    EXPECT_NE(flowing.find(backend->help), std::string::npos) << backend->name << " in:\n" << entry;
  }
}

}  // namespace
}  // namespace qz
