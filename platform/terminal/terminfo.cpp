// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace qz {

namespace {

// Finds out whether the terminal named by TERM has a given string capability by reading its
// compiled terminfo entry. TerminalCapability drives the work: it takes paths from
// TerminfoCandidates, loads them one by one with ReadSmallFile and lets TerminfoEntryHasString
// parse the bytes until one gives an answer. CursorAddressingFor turns that answer into a verdict,
// and CursorAddressingError words a verdict of No for the user. An empty optional stands for no
// usable entry and is kept apart from false, an entry without the capability.
constexpr int kLegacyMagic = 0432;     // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
constexpr size_t kMaxEntry = 64 * 1024;

// Reads a little-endian signed 16-bit number; the caller must know that at + 1 is inside b. The
// bytes FF FF give -1, which is how absent capabilities come out negative.
int Short(std::string_view b, size_t at) {
  const auto lo = static_cast<uint8_t>(b[at]);
  const auto hi = static_cast<uint8_t>(b[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
}

bool SafeName(std::string_view term) {
  return !term.empty() && term.size() <= 255 && term != "." && term != ".." &&
         term.find('/') == std::string_view::npos && term.find('\0') == std::string_view::npos;
}

// A regular file only, opened without blocking: a FIFO or a device where an
// entry is looked for is passed over at once rather than waited on.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;  // a device is not even opened
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // Checked again on the open descriptor, since the path may by now lead to another file than the
  // one stat saw.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxEntry) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // The size is checked while reading too, because the file can grow after fstat.
    if (bytes.size() > kMaxEntry) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<bool> TerminfoEntryHasString(std::string_view entry, int index) {
  if (entry.size() < 12) return std::nullopt;
  const int magic = Short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = Short(entry, 2);
  const int bools = Short(entry, 4);
  const int numbers = Short(entry, 6);
  const int strings = Short(entry, 8);
  const int table = Short(entry, 10);
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;
  size_t at = 12 + static_cast<size_t>(names) + static_cast<size_t>(bools);
  // With 5 name bytes and 38 flags, at is 55 here and moves to 56.
  at += at % 2;  // the numbers start on an even byte
  at += static_cast<size_t>(numbers) * (magic == kLegacyMagic ? 2 : 4);
  const size_t offsets = at;
  const size_t end = offsets + static_cast<size_t>(strings) * 2 + static_cast<size_t>(table);
  // Past this check the offsets and the string table lie inside entry, so the Short call below
  // cannot read beyond it.
  if (end > entry.size()) return std::nullopt;
  // An entry may store fewer strings than terminfo defines: with 10 of them, index 10 is past the
  // last and counts as absent.
  if (index < 0 || strings <= index) return false;
  const int value = Short(entry, offsets + static_cast<size_t>(index) * 2);
  if (value < 0) return false;  // absent (-1) or cancelled (-2)
  return value < table;
}

std::vector<std::string> TerminfoCandidates(std::string_view term, const char* terminfo, const char* home,
                                            const char* terminfoDirs) {
  std::vector<std::string> out;
  if (!SafeName(term)) return out;
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> dirs;
  if (terminfo != nullptr && *terminfo != '\0') dirs.emplace_back(terminfo);
  if (home != nullptr && *home != '\0') dirs.push_back(std::string(home) + "/.terminfo");
  if (terminfoDirs != nullptr && *terminfoDirs != '\0') {
    std::string_view rest = terminfoDirs;
    for (;;) {
      const size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      // An empty piece also comes from a leading or trailing colon: "/a:" gives /a and then the
      // system directories.
      if (dir.empty()) {
        dirs.insert(dirs.end(), system.begin(), system.end());
      } else {
        dirs.emplace_back(dir);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  dirs.insert(dirs.end(), system.begin(), system.end());

  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<uint8_t>(term[0]);
  const std::string letter(1, term[0]);
  const std::string hex = {kHex[first >> 4], kHex[first & 15]};
  for (const std::string& dir : dirs) {
    // For xterm the two are x and 78, the hex code of its first byte.
    for (const std::string& sub : {letter, hex}) {
      std::string path = dir + "/" + sub + "/" + std::string(term);
      // A directory named twice keeps its earlier place, so no path is tried a second time.
      if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
    }
  }
  return out;
}

CursorAddressing CursorAddressingFor(const char* term, std::optional<bool> entryHasCup) {
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return CursorAddressing::No;
  if (!entryHasCup) return CursorAddressing::Unknown;
  return *entryHasCup ? CursorAddressing::Yes : CursorAddressing::No;
}

std::string CursorAddressingError(const char* term, CursorAddressing verdict) {
  if (verdict != CursorAddressing::No) return "";
  constexpr const char* kWayOut = "; run qzcheck --self-test for the self-test without the full screen";
  if (term == nullptr || *term == '\0') {
    return std::string("qzcheck: TERM is not set, and the full screen needs a terminal that can place the cursor") +
           kWayOut;
  }
  std::string name(term);
  for (char& c : name) {
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';  // the message stays one line
  }
  return "qzcheck: the terminal type TERM=" + name + " cannot place the cursor, which the full screen needs" + kWayOut;
}

CursorAddressing TerminalCapability(int index) {
  const char* term = std::getenv("TERM");
  std::optional<bool> has;
  // Passing true leaves the verdict to TERM alone; a null TERM gives No, so no string_view is
  // built from it in the loop.
  if (CursorAddressingFor(term, true) != CursorAddressing::No) {
    for (const std::string& path :
         TerminfoCandidates(term, std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"))) {
      const std::optional<std::string> entry = ReadSmallFile(path);
      if (!entry) continue;
      has = TerminfoEntryHasString(*entry, index);
      // The first complete entry settles it, even with false; a damaged one leaves has empty and
      // the search goes on.
      if (has) break;
    }
  }
  return CursorAddressingFor(term, has);
}

CursorAddressing TerminalCursorAddressing() { return TerminalCapability(kTerminfoCup); }

}  // namespace qz
