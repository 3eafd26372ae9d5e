// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/mount_table.h"

#include <vector>

#include "platform/host/quote.h"

namespace qz {

namespace {

// A field of the table with its octal escapes (\040) undone.
std::string Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Whether `path` is `point` or lies below it.
bool Holds(std::string_view point, std::string_view path) {
  while (point.size() > 1 && point.back() == '/') point.remove_suffix(1);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.substr(0, point.size()) != point) return false;
  return path.size() == point.size() || point == "/" || path[point.size()] == '/';
}

}  // namespace

std::optional<Mount> MountHolding(std::string_view table, std::string_view path) {
  std::optional<Mount> found;
  size_t at = 0;
  while (at < table.size()) {
    const size_t end = std::min(table.find('\n', at), table.size());
    const std::string_view line = table.substr(at, end - at);
    at = end + 1;
    // ID PARENT MAJ:MIN ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
    std::vector<std::string_view> fields;
    for (size_t from = 0; from <= line.size();) {
      const size_t space = std::min(line.find(' ', from), line.size());
      fields.push_back(line.substr(from, space - from));
      from = space + 1;
    }
    if (fields.size() < 5) continue;
    std::string point = Unescape(fields[4]);
    if (!Holds(point, path) || (found && point.size() < found->point.size())) continue;
    for (size_t i = 5; i + 1 < fields.size(); ++i) {
      if (fields[i] == "-") {
        found = Mount{std::move(point), Unescape(fields[i + 1]), i + 3 < fields.size() ? Unescape(fields[i + 3]) : ""};
        break;
      }
    }
  }
  return found;
}

bool IsFuseMount(std::string_view fsType) {
  return fsType == "fuse" || fsType == "fuseblk" || fsType.substr(0, 5) == "fuse.";
}

std::string DeadMountText(std::string_view point, std::string_view fsType) {
  const std::string quoted = QuoteForMessage(point);
  const std::string clear = "; clear it: fusermount3 -u " + quoted;
  if (fsType == "fuse.qzbox") return quoted + " is the dead mount of a killed qzbox" + clear;
  return quoted + " is a dead mount (" + std::string(fsType) + ", its server has gone)" + clear;
}

}  // namespace qz
