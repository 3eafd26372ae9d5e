// SPDX-License-Identifier: GPL-2.0-or-later
// The manual page: groff takes it without a warning, and it documents every
// option, variable, simulator option (with the pins it takes) and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/command_line.h"
#include "app/port_backends.h"
#include "sim/sim_options.h"

namespace qz {
namespace {

const std::string kManPage = std::string(QZ_SOURCE_DIR) + "/doc/qzcheck.1";

std::string Source() {
  std::ifstream in(kManPage);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source with the roff escapes of plain text undone: "\-" is "-", "\%"
// and "\&" vanish.
std::string PlainSource() {
  std::string text = Source();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '-') {
        out += '-';
        ++i;
        continue;
      }
      if (text[i + 1] == '%' || text[i + 1] == '&') {
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

TEST(ManPage, GroffFormatsItWithoutAWarning) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff not installed";
  const std::string cmd = "groff -man -ww -z " + kManPage + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) output.append(buf, n);
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output, "") << "groff warns";
}

TEST(ManPage, HasEverySection) {
  const std::string page = PlainSource();
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "BATCH SELF-TEST", "REAL HARDWARE", "EXAMPLES"}) {
    EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
  }
}

TEST(ManPage, DescribesEveryOptionAndVariable) {
  const std::string page = PlainSource();
  for (const std::string& option : LongOptionNames()) {
    const std::string shortName = ShortOptionFor(option);
    const bool entry = shortName.empty()
                           ? page.find("\n.TP\n.B " + option + "\n") != std::string::npos ||
                                 page.find("\n.TP\n.BI " + option + "= ") != std::string::npos
                           : page.find("\n.TP\n.BR " + shortName + " \", \" " + option + "\n") != std::string::npos;
    EXPECT_TRUE(entry) << option << " has no entry of its own (with its short form, if any)";
  }
  for (const char* dos : {"/BW", "/D"}) EXPECT_NE(page.find(std::string("\n.TP\n.B ") + dos + "\n"), std::string::npos);
  for (const char* var :
       {"QZCHECK_PORT", "QZCHECK_TRACE", "COMSPEC", "SHELL", "PROMPT", "NO_COLOR", "TERM", "COLORTERM"}) {
    EXPECT_NE(page.find(std::string(".B ") + var + "\n"), std::string::npos) << var;
  }
  for (const char* backend : {".RB \"unset or \" ppdev", ".BI ppdev: node", ".B direct", ".BR sim \", \" sim:"}) {
    EXPECT_NE(page.find(backend), std::string::npos) << backend;
  }
  for (const char* file : {".I QZCHECK.dat", ".I access.dat"}) EXPECT_NE(page.find(file), std::string::npos);
  for (const char* byte : {"0x30", "0x31", "0x32", "0x0D", "0x0A"}) EXPECT_NE(page.find(byte), std::string::npos);
  for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n", ".B 4\n", ".BR 128 +"}) {
    EXPECT_NE(page.find(std::string("\n.TP\n") + status), std::string::npos) << status;
  }
  for (const char* text : {"parport_pc", "ppdev", "usermod -aG lp", "rmmod lp", "blacklist lp", "PCI",
                           "qzcheck --self-test --report=results.jsonl"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}

// The text of the section `name`, up to the next.
std::string Section(const std::string& page, const std::string& name) {
  const size_t from = page.find("\n.SH " + name + "\n");
  if (from == std::string::npos) return "";
  return page.substr(from, page.find("\n.SH ", from + 1) - from);
}

// Every option of the table has an entry of OPTIONS (a DOS option as it is
// typed), and every entry there is an option of the table.
TEST(ManPage, OptionsAreTheTablesOptions) {
  const std::string options = Section(PlainSource(), "OPTIONS");
  ASSERT_FALSE(options.empty());
  for (const OptionRow& o : ProgramOptions()) {
    EXPECT_TRUE(std::regex_search(options, std::regex("\n\\.TP\n\\.B[IR]? [^\n]*" + std::string(o.name) + "\\b")))
        << o.name << " has no entry";
  }
  const std::regex entry("\n\\.TP\n\\.B[IR]? (\\S+)");
  int seen = 0;
  for (auto it = std::sregex_iterator(options.begin(), options.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string word = (*it)[1];
    const std::string name = word.substr(0, word.find('='));
    bool known = false;
    for (const OptionRow& o : ProgramOptions()) {
      known = known || o.name == name || (o.shortName != 0 && name == std::string{'-', o.shortName});
    }
    EXPECT_TRUE(known) << "the entry " << word << " is no option of the table";
    ++seen;
  }
  EXPECT_GE(seen, static_cast<int>(ProgramOptions().size()));
}

// Every variable of the table has an entry of ENVIRONMENT, and every entry
// there is a variable of the table.
TEST(ManPage, VariablesAreTheTablesVariables) {
  const std::string environment = Section(PlainSource(), "ENVIRONMENT");
  ASSERT_FALSE(environment.empty());
  for (const VariableRow& v : ProgramVariables()) {
    EXPECT_NE(environment.find("\n.B " + std::string(v.name) + "\n"), std::string::npos) << v.name << " has no entry";
  }
  const std::regex entry("\n\\.T[PQ]\n\\.B ([A-Z][A-Z0-9_]*)\n");
  int seen = 0;
  for (auto it = std::sregex_iterator(environment.begin(), environment.end(), entry); it != std::sregex_iterator();
       ++it) {
    bool known = false;
    for (const VariableRow& v : ProgramVariables()) known = known || v.name == (*it)[1].str();
    EXPECT_TRUE(known) << (*it)[1] << " is described, but is no variable of the table";
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// Each backend of the program's table has an entry of QZCHECK_PORT, and one
// for its NAME:ARGUMENT form when it takes one.
TEST(ManPage, DescribesEveryPortBackend) {
  const std::string page = PlainSource();
  const size_t from = page.find("\n.B QZCHECK_PORT\n");
  const size_t to = page.find("\n.B QZCHECK_TRACE\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string entries = page.substr(from, to - from);
  for (const PortBackend* backend : ProgramPortBackends()) {
    const std::string name = backend->name;
    EXPECT_TRUE(std::regex_search(entries, std::regex("\n\\.TP\n\\.[BIR]+ [^\n]*\\b" + name + "\\b")))
        << name << " has no entry";
    if (std::string(backend->forms).find(name + ":") != std::string::npos) {
      EXPECT_TRUE(std::regex_search(entries, std::regex("\n\\.TP\n\\.[BIR]+ [^\n]*\\b" + name + ":")))
          << name << ":... has no entry";
    }
  }
}

// Each fault option of the simulator has an entry that names the pins the
// simulator takes for it, as the simulator's own table gives them.
TEST(ManPage, NamesThePinsOfEveryFault) {
  const std::string page = PlainSource();
  for (const std::string& name : sim::FaultOptionNames()) {
    const size_t entry = page.find("\n.TP\n.BI " + name + "= ");
    ASSERT_NE(entry, std::string::npos) << name << " has no entry";
    const size_t next = page.find("\n.TP", entry + 1);
    std::string text = page.substr(entry, next - entry);
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    const std::string pins = sim::FaultOptionPins(name);
    if (pins.empty()) continue;
    EXPECT_NE(text.find(pins), std::string::npos) << name << " takes pins " << pins << "; the page says:" << text;
  }
  for (const char* other : {".BR at=3BC \", \" at=378 \", \" at=278", ".BI variant= n", ".B absent"}) {
    EXPECT_NE(page.find(std::string("\n.TP\n") + other), std::string::npos) << other;
  }
}

}  // namespace
}  // namespace qz
