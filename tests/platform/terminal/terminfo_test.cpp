// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace qz {
namespace {

// A compiled terminfo entry in the layout of term(5): the header, the names,
// the booleans (padded to an even length), the numbers, the string offsets
// and the string table.
struct Entry {
  // The magic fixes the width of the numbers section: 0432 goes with 16-bit numbers, 01036 with
  // 32-bit ones, and Bytes() writes them accordingly.
  int magic = 0432;
  std::string names = "qz|a test terminal";
  int booleans = 3;
  int numbers = 2;
  std::vector<int> offsets;  // one per string capability; -1 absent, -2 cancelled
  std::string table;

  // The counts in the header are taken from the fields themselves, so header and body agree until
  // a case cuts the bytes. With the defaults and the 20 strings of WithCup the sizes are 12 + 19 +
  // 3 + 4 + 40 + 19 = 97 bytes.
  std::string Bytes() const {
    std::string out;
    // Little-endian whatever the host. The absent offset -1 becomes FF FF and the cancelled -2
    // becomes FE FF.
    auto put16 = [&out](int v) {
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>(v >> 8 & 0xFF);
    };
    const std::string withNul = names + '\0';
    put16(magic);
    put16(static_cast<int>(withNul.size()));
    put16(booleans);
    put16(numbers);
    put16(static_cast<int>(offsets.size()));
    put16(static_cast<int>(table.size()));
    out += withNul;
    out.append(static_cast<size_t>(booleans), '\1');
    // The 12 header bytes are even, so names and booleans alone decide the pad: 19 + 3 = 22 needs
    // none, 19 + 2 = 21 gets one. Without it the later sections would be read one byte off.
    if (out.size() % 2) out += '\0';
    for (int i = 0; i < numbers; ++i) {
      put16(80);
      if (magic == 01036) put16(0);
    }
    for (int o : offsets) put16(o);
    return out + table;
  }
};

// An entry with `count` string capabilities, cup (index 10) at `cupOffset`.
Entry WithCup(int cupOffset, int count = 20) {
  Entry e;
  e.offsets.assign(static_cast<size_t>(count), -1);
  e.offsets[1] = 0;  // bel
  // The lengths are given because the strings hold NULs, at which a plain literal would end. bel
  // takes bytes 0 and 1, so cup starts at offset 2, and the table is 19 bytes long.
  e.table = std::string("\a\0", 2) + std::string("\x1b[%i%p1%d;%p2%dH\0", 17);
  // With a count of 10 the indexes end at 9: there is no slot for cup, and the write would run
  // past the vector.
  if (count > 10) e.offsets[10] = cupOffset;
  return e;
}

TEST(Terminfo, CursorAddressFromTheCompiledEntry) {
  struct Case {
    const char* name;
    std::string bytes;
    // Empty when the bytes are not a readable entry, which is a different answer from false, a
    // readable entry without a usable cup.
    std::optional<bool> hasCup;
  };
  Entry extended = WithCup(2);
  extended.magic = 01036;
  Entry oddNames = WithCup(2);
  oddNames.booleans = 2;  // names and booleans of odd length: a pad byte
  Entry wrongMagic = WithCup(2);
  wrongMagic.magic = 0x1234;
  const std::string whole = WithCup(2).Bytes();
  const Case cases[] = {
      {"cup present", WithCup(2).Bytes(), true},
      {"32-bit numbers", extended.Bytes(), true},
      {"padded after odd names", oddNames.Bytes(), true},
      {"cup absent", WithCup(-1).Bytes(), false},
      {"cup cancelled", WithCup(-2).Bytes(), false},
      {"too few strings for cup", WithCup(2, 10).Bytes(), false},
      {"cup past the table", WithCup(40).Bytes(), false},
      {"not an entry", wrongMagic.Bytes(), std::nullopt},
      {"cut short", whole.substr(0, whole.size() - 1), std::nullopt},
      {"header only", whole.substr(0, 12), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminfoEntryHasCup(c.bytes), c.hasCup) << c.name;
}

// The entries of the terminal types that every Debian system has.
TEST(Terminfo, TheSystemEntriesOfDumbAndXterm) {
  auto read = [](const std::string& term) -> std::optional<std::string> {
    for (const std::string& path : TerminfoCandidates(term, nullptr, nullptr, nullptr)) {
      std::ifstream in(path, std::ios::binary);
      if (!in) continue;
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
    return std::nullopt;
  };
  const auto dumb = read("dumb");
  const auto xterm = read("xterm");
  const auto vt100 = read("vt100");
  if (!dumb || !xterm || !vt100) GTEST_SKIP() << "no terminfo database";
  // An empty optional does not equal false, so an entry that could not be parsed fails here too.
  EXPECT_EQ(TerminfoEntryHasCup(*dumb), false);
  EXPECT_EQ(TerminfoEntryHasCup(*xterm), true);
  EXPECT_EQ(TerminfoEntryHasCup(*vt100), true);
}

TEST(Terminfo, CandidateFilesInSearchOrder) {
  // Each directory is tried with two subfolder names: the first letter of the type, and that
  // letter's code in hex, 78 for x and 45 for E.
  const std::vector<std::string> system = {
      "/etc/terminfo/x/xterm",  "/etc/terminfo/78/xterm",      "/lib/terminfo/x/xterm",
      "/lib/terminfo/78/xterm", "/usr/share/terminfo/x/xterm", "/usr/share/terminfo/78/xterm",
  };
  EXPECT_EQ(TerminfoCandidates("xterm", nullptr, nullptr, nullptr), system);
  std::vector<std::string> all = {
      "/t/x/xterm", "/t/78/xterm", "/home/u/.terminfo/x/xterm", "/home/u/.terminfo/78/xterm",
      "/a/x/xterm", "/a/78/xterm"};
  // The system's folders stand in the middle because the empty item between the two colons of
  // "/a::/b" is where they are searched.
  all.insert(all.end(), system.begin(), system.end());
  all.insert(all.end(), {"/b/x/xterm", "/b/78/xterm"});
  EXPECT_EQ(TerminfoCandidates("xterm", "/t", "/home/u", "/a::/b"), all) << "an empty directory is the system's";
  EXPECT_EQ(TerminfoCandidates("Eterm", "", "", "")[0], "/etc/terminfo/E/Eterm");
  EXPECT_EQ(TerminfoCandidates("Eterm", "", "", "")[1], "/etc/terminfo/45/Eterm");
  // A type name becomes part of a path, so one that is empty, names a dot folder or holds a slash
  // gives no candidates, even with folders to search.
  for (const char* bad : {"", ".", "..", "../../etc/passwd", "a/b", "/abs"}) {
    EXPECT_TRUE(TerminfoCandidates(bad, "/t", "/h", "/d").empty()) << bad;
  }
}

// An entry that is a FIFO (or anything but a regular file) is passed over at
// once, and the search goes on to the next folder.
TEST(Terminfo, AnEntryThatIsNoRegularFileIsPassedOver) {
  test::TempDir first, second;
  for (const test::TempDir* d : {&first, &second}) ASSERT_EQ(mkdir((d->path() + "/q").c_str(), 0700), 0);
  // Nobody writes to this FIFO, so a plain blocking open for reading would wait for ever and hang
  // the test.
  ASSERT_EQ(mkfifo((first.path() + "/q/qz-fifo").c_str(), 0600), 0);
  second.Write("q/qz-fifo", WithCup(2).Bytes());
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"TERM", "TERMINFO", "TERMINFO_DIRS", "HOME"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  setenv("TERM", "qz-fifo", 1);
  setenv("TERMINFO", first.path().c_str(), 1);
  setenv("HOME", "/nonexistent", 1);
  unsetenv("TERMINFO_DIRS");
  EXPECT_EQ(TerminalCursorAddressing(), CursorAddressing::Unknown) << "no entry read";
  setenv("TERMINFO_DIRS", second.path().c_str(), 1);
  EXPECT_EQ(TerminalCursorAddressing(), CursorAddressing::Yes) << "the entry after the FIFO";
  // The checks since the first setenv are EXPECTs, which do not return, so this line is reached
  // even when one fails, and later tests see the old environment.
  for (const Saved& s : saved) s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
}

TEST(Terminfo, VerdictAndErrorLine) {
  struct Case {
    const char* term;
    std::optional<bool> entryHasCup;
    CursorAddressing verdict;
  };
  // dumb is refused by its name, even with an entry that has cup. Another name without an entry
  // gives Unknown, not No, so no error line is made for a type the system merely lacks.
  const Case cases[] = {
      {nullptr, std::nullopt, CursorAddressing::No},
      {"", std::nullopt, CursorAddressing::No},
      {"dumb", std::nullopt, CursorAddressing::No},
      {"dumb", true, CursorAddressing::No},
      {"xterm", true, CursorAddressing::Yes},
      {"lpr", false, CursorAddressing::No},
      {"qz-new", std::nullopt, CursorAddressing::Unknown},
  };
  for (const Case& c : cases) {
    const CursorAddressing v = CursorAddressingFor(c.term, c.entryHasCup);
    EXPECT_EQ(v, c.verdict) << (c.term ? c.term : "(unset)");
    const std::string line = CursorAddressingError(c.term, v);
    if (v != CursorAddressing::No) {
      EXPECT_EQ(line, "") << c.term;
      continue;
    }
    EXPECT_EQ(line.rfind("qzcheck: ", 0), 0u) << line;
    EXPECT_NE(line.find("qzcheck --self-test"), std::string::npos) << line;
    EXPECT_NE(line.find(c.term && *c.term ? std::string("TERM=") + c.term : "TERM is not set"), std::string::npos)
        << line;
  }
  const std::string odd = CursorAddressingError("du\nmb\x1b", CursorAddressing::No);
  EXPECT_EQ(odd.find('\n'), std::string::npos) << "one line whatever TERM holds";
  EXPECT_EQ(odd.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace qz
