// SPDX-License-Identifier: GPL-2.0-or-later
// What the shell's completion offers and the environment the program reads,
// held to the tables of options and variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/command_line.h"

namespace qz {
namespace {

std::string ReadSource(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words of the first match's group 1 of `pattern` in `text`, split at
// `separator`.
std::set<std::string> WordsOf(const std::string& text, const std::regex& pattern, const std::regex& separator) {
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return {};
  const std::string list = match[1];
  std::set<std::string> words;
  for (auto it = std::sregex_token_iterator(list.begin(), list.end(), separator, -1);
       it != std::sregex_token_iterator(); ++it) {
    if (!it->str().empty()) words.insert(*it);
  }
  return words;
}

const std::string kCompletion = std::string(QZ_SOURCE_DIR) + "/doc/qzcheck.bash-completion";

// The completion offers the options of the table, each as the table takes it,
// and nothing else.
TEST(Completion, OffersTheOptionsOfTheTable) {
  const std::string script = ReadSource(kCompletion);
  const std::set<std::string> offered = WordsOf(script, std::regex("local options='([^']*)'"), std::regex(" "));
  ASSERT_FALSE(offered.empty()) << "no options='...' in " << kCompletion;
  const std::vector<std::string> words = CompletionWords();
  EXPECT_EQ(offered, std::set<std::string>(words.begin(), words.end()))
      << "the options of doc/qzcheck.bash-completion are not the table's";
}

// A value that comes as the next word is completed for the options that need
// one, as the table has them.
TEST(Completion, TakesTheNextWordAsTheValueOfEachOptionThatNeedsOne) {
  const std::string script = ReadSource(kCompletion);
  std::set<std::string> after;
  const std::regex test("\\$prev == (--[a-z-]+)");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), test); it != std::sregex_iterator(); ++it) {
    after.insert((*it)[1]);
  }
  std::set<std::string> required;
  for (const OptionRow& o : ProgramOptions()) {
    if (o.value == OptionValue::Required) required.emplace(o.name);
  }
  EXPECT_EQ(after, required) << "the options whose value the completion takes as the next word";
}

// Every variable that the program's sources read from the environment (or
// set in it) is a row of the table of variables: a name in quotes on a line
// that reads or sets one, or in the list a loop reads them from.
TEST(Environment, EveryVariableTheProgramReadsIsInTheTable) {
  std::set<std::string> read;
  const std::regex lookup(R"(getenv|setenv|putenv|env\.(Get|Set)\(|const char\* name : \{)");
  const std::regex name("\"([A-Z][A-Z0-9_]+)\"");
  for (const char* folder : {"app", "platform", "link", "ui", "sim", "selftest", "frontends", "report", "fuse"}) {
    const std::filesystem::path root = std::filesystem::path(QZ_SOURCE_DIR) / folder;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
      const std::string ext = file.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::istringstream lines(ReadSource(file.path()));
      for (std::string line; std::getline(lines, line);) {
        if (!std::regex_search(line, lookup)) continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), name); it != std::sregex_iterator(); ++it) {
          read.insert((*it)[1]);
        }
      }
    }
  }
  ASSERT_GT(read.size(), 5u) << "found too few lookups to trust the scan";
  std::set<std::string> table;
  for (const VariableRow& v : ProgramVariables()) table.emplace(v.name);
  for (const std::string& variable : read) {
    EXPECT_TRUE(table.contains(variable)) << variable << " is read, but is no row of ProgramVariables()";
  }
  for (const std::string& variable : table) {
    EXPECT_TRUE(read.contains(variable)) << variable << " is a row of ProgramVariables(), but nothing reads it";
  }
}

}  // namespace
}  // namespace qz
