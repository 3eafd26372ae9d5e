// SPDX-License-Identifier: GPL-2.0-or-later
// The documents and --help write no count that a table owns (the steps, the
// port backends, the simulator's faults), and the user's README lists the
// port backends as the backend table has them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/port_backends.h"
#include "selftest/sequence.h"
#include "sim/sim_options.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A document as a reader sees its words: roff's hyphens and spaces undone,
// the lines joined.
std::string Words(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\[ ~]|\\\(en)"), " ");
  return std::regex_replace(text, std::regex(R"([ \t]*\n[ \t]*)"), " ");
}

struct DocumentCase {
  const char* name;  // its path in the source tree, or "--help"
};

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

std::string DocumentName(const ::testing::TestParamInfo<DocumentCase>& info) {
  return test::ParamName(info.param.name);
}

std::string Text(const DocumentCase& c) {
  return Words(std::string(c.name) == "--help" ? HelpText() : ReadSource(c.name));
}

// A count of a table, and the nouns a document would count the rows with.
struct TableCount {
  size_t count;
  const char* nouns;  // a regular expression
  const char* table;  // where the rows are, for the message
};

std::vector<TableCount> TableCounts() {
  return {
      {static_cast<size_t>(kSelfTestSteps), "steps?|step self-test", "SelfTestSequence (selftest/sequence.h)"},
      {ProgramPortBackends().size(), "(port )?backends?", "ProgramPortBackends() (app/port_backends.cpp)"},
      {sim::FaultOptionNames().size(), "(simulator )?faults?( kinds?| options?)?",
       "the fault options (sim/sim_options.cpp)"},
  };
}

// The count as digits or as an English word.
std::string CountPattern(size_t count) {
  static const char* const kWords[] = {"zero",     "one",      "two",      "three",   "four",    "five",
                                       "six",      "seven",    "eight",    "nine",    "ten",     "eleven",
                                       "twelve",   "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
                                       "eighteen", "nineteen", "twenty"};
  std::string pattern = std::to_string(count);
  if (count < std::size(kWords)) pattern += std::string("|") + kWords[count];
  return "(" + pattern + ")";
}

class DocumentCountTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentCountTest, WritesNoCountATableOwns) {
  const std::string text = Text(GetParam());
  ASSERT_FALSE(text.empty()) << GetParam().name;
  for (const TableCount& t : TableCounts()) {
    const std::regex counted("\\b" + CountPattern(t.count) + "[ -](" + t.nouns + ")\\b", std::regex::icase);
    std::smatch match;
    EXPECT_FALSE(std::regex_search(text, match, counted))
        << GetParam().name << " says \"" << match.str() << "\"; the count is that of " << t.table;
  }
  // The steps also as a range or the last of them: "1-10", "step 4/10".
  const std::string steps = std::to_string(kSelfTestSteps);
  std::smatch match;
  EXPECT_FALSE(std::regex_search(
      text, match, std::regex("\\b1(-|\u2013)" + steps + "\\b|\\bsteps? \\d+/" + steps + "\\b", std::regex::icase)))
      << GetParam().name << " says \"" << match.str() << "\"; the steps are SelfTestSequence's";
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentCountTest,
                         ::testing::Values(DocumentCase{"README.md"}, DocumentCase{"CONTRIBUTING.md"},
                                           DocumentCase{"doc/README"}, DocumentCase{"doc/qzcheck.1"},
                                           DocumentCase{"doc/qzbox.1"}, DocumentCase{"--help"}),
                         DocumentName);

// The user's README lists the values of QZCHECK_PORT a line each: every
// line names a backend of the table, and every backend of the table has a
// line.
TEST(UserReadme, ListsThePortBackendsOfTheTable) {
  const std::string readme = ReadSource("doc/README");
  const size_t from = readme.find("QZCHECK_PORT chooses");
  ASSERT_NE(from, std::string::npos) << "doc/README has no list of QZCHECK_PORT's values";
  const size_t to = readme.find("\n\n\n", from);
  std::istringstream block(readme.substr(from, to - from));
  std::set<std::string> listed;
  const std::regex value(R"(^    ([a-z]+)\b)");
  for (std::string line; std::getline(block, line);) {
    std::smatch match;
    if (std::regex_search(line, match, value)) listed.insert(match[1]);
  }
  std::set<std::string> table;
  for (const PortBackend* backend : ProgramPortBackends()) table.emplace(backend->name);
  EXPECT_EQ(listed, table) << "the QZCHECK_PORT values of doc/README are not the backends of the table";
}

}  // namespace
}  // namespace qz
