// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/parport_list.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qz {

namespace {

namespace fs = std::filesystem;

// The whole of a small proc file; nothing when it cannot be read.
std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\n");
  // Blank text has no first character to keep; returning here keeps npos out of substr, which
  // would throw.
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\n") - begin + 1);
}

// N of a directory entry named "parportN".
std::optional<int> PortNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "parport";
  // One to four characters may follow the prefix, so a bare "parport" and "parport12345" are
  // refused and n can't pass 9999. compare gives nonzero when the prefix differs.
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 4 || name.compare(0, kPrefix.size(), kPrefix)) {
    return std::nullopt;
  }
  int n = 0;
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// The decimal numbers of base-addr ("888\t1912\n"): the port's address and,
// when the kernel knows it, the start of its second range.
std::vector<unsigned> Numbers(const std::string& text) {
  std::vector<unsigned> numbers;
  size_t i = 0;
  while (numbers.size() < 2) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    unsigned value = 0;
    size_t digits = 0;
    // The limit of nine digits keeps value at or below 999999999, which fits a 32-bit unsigned.
    for (; i < text.size() && digits < 9 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    // No digit here means the end of the text or a foreign character. i can't move past either, so
    // without this break the outer loop would never end.
    if (digits == 0) break;
    numbers.push_back(value);
  }
  return numbers;
}

// Every device registered on the port has a folder under devices/; "active"
// beside them names the one that holds the port at this moment.
std::vector<std::string> Holders(const fs::path& devices) {
  std::vector<std::string> names;
  std::error_code ec;
  // With ec passed, a folder that is missing or unreadable yields no names instead of throwing.
  for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != "active" && it->is_directory(ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ParportInfo::Access AccessAfterOpen(int err) {
  using Access = ParportInfo::Access;
  switch (err) {
    case 0:
      return Access::Ready;
    case ENOENT:
      return Access::NoNode;
    case EACCES:
    case EPERM:
      return Access::NoPermission;
    case ENXIO:
    case ENODEV:
      return Access::NoPort;
    case EBUSY:
      return Access::Held;
    default:
      return Access::Other;
  }
}

}  // namespace

std::vector<std::string> ParportHolders(const std::string& root, int n) {
  // root is joined as a string because the path operator / drops its left side when the right one
  // is absolute; an empty root then gives the machine's own /proc.
  return Holders(fs::path(root + "/proc/sys/dev/parport") / ("parport" + std::to_string(n)) / "devices");
}

std::vector<ParportInfo> ScanParports(const std::string& root, PpdevSys& sys) {
  const fs::path proc = fs::path(root + "/proc/sys/dev/parport");
  std::vector<int> numbers;
  std::error_code ec;
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    if (const std::optional<int> n = PortNumber(it->path().filename().string())) numbers.push_back(*n);
  }
  // Directory order is unspecified; sorted as integers, port 2 comes before port 10.
  std::sort(numbers.begin(), numbers.end());

  std::vector<ParportInfo> ports;
  for (const int n : numbers) {
    const fs::path entry = proc / ("parport" + std::to_string(n));
    ParportInfo info;
    info.number = n;
    info.node = "/dev/parport" + std::to_string(n);
    if (auto text = ReadText(entry / "base-addr")) {
      const std::vector<unsigned> numbers = Numbers(*text);
      if (!numbers.empty()) info.base = numbers[0];
      // A second number of 0 counts as no second range: "888\t0" sets base to 888 and leaves high
      // empty.
      if (numbers.size() > 1 && numbers[1] != 0) info.high = numbers[1];
    }
    if (auto text = ReadText(entry / "modes")) info.modes = Trimmed(*text);
    info.holders = ParportHolders(root, n);

    const std::string path = root + info.node;
    std::error_code missing;
    // symlink_status looks at the link itself, so a dangling link still goes on to Open, and the
    // result there decides access.
    if (!fs::exists(fs::symlink_status(path, missing))) {
      info.access = ParportInfo::Access::NoNode;
    } else {
      const int fd = sys.Open(path);
      if (fd >= 0) sys.Close(fd);
      // Open reports failure as a negative errno: -13 becomes openErr 13, EACCES on Linux, and so
      // NoPermission.
      info.openErr = fd < 0 ? -fd : 0;
      info.access = AccessAfterOpen(info.openErr);
      // A node can open while another driver is registered on the port, so holders turn Ready into
      // Held. A failed open keeps its own reason.
      if (info.access == ParportInfo::Access::Ready && !info.holders.empty()) info.access = ParportInfo::Access::Held;
    }
    ports.push_back(std::move(info));
  }
  return ports;
}

}  // namespace qz
