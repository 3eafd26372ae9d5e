#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Lists the files of the checkout that the comments of the tracked sources
# name but the checkout lacks (a file moved or gone, its comment left behind),
# and fails if any. A name counts when it starts with one of the checkout's
# top-level folders and ends in a file suffix (app/menu_items.h,
# tests/vm/run.sh, cmake/Layers.cmake); a comment is what follows // in C++
# files and # in shell, CMake and awk files and in scripts known by their shebang.
#   check_comment_paths.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/..}
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check_comment_paths: $src is not a git checkout: skipped" >&2
  exit 77
fi
cd "$src"

mapfile -t tracked < <(git ls-files)
# The top-level folders, as one alternation of an extended regular expression.
tops=$(printf '%s\n' "${tracked[@]}" | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u | sed 's/\./\\./g' | paste -sd '|' -)

cpp=()
hash=()
for file in "${tracked[@]}"; do
  [ -f "$file" ] || continue
  case $file in
    *.cpp | *.h) cpp+=("$file") ;;
    *.sh | *.cmake | *.awk | CMakeLists.txt | */CMakeLists.txt) hash+=("$file") ;;
    *) [ "$(head -c 2 "$file" | tr -d '\0')" = '#!' ] && hash+=("$file") ;;
  esac
done

# FILE:LINE NAME for each name of a checkout file in a comment.
names() {
  awk -v tops="$tops" -v style="$1" '
    BEGIN { name = "(^|[^A-Za-z0-9_./-])(" tops ")(/[A-Za-z0-9_.+-]+)+\\.(h|cpp|sh|cmake|awk|in|txt|md|1)" }
    {
      if (style == "cpp") at = index($0, "//")
      else if (match($0, /(^|[ \t])#/)) at = RSTART + RLENGTH - 1
      else at = 0
      if (at == 0) next
      text = substr($0, at)
      while (match(text, name)) {
        found = substr(text, RSTART, RLENGTH)
        sub(/^[^A-Za-z.]/, "", found)
        print FILENAME ":" FNR " " found
        text = substr(text, RSTART + RLENGTH)
      }
    }' "${@:2}"
}

declare -A known
for file in "${tracked[@]}"; do known[$file]=1; done
missing=()
while read -r where path; do
  [ -n "${known[$path]:-}" ] || missing+=("$where: $path")
done < <({
  [ ${#cpp[@]} -eq 0 ] || names cpp "${cpp[@]}"
  [ ${#hash[@]} -eq 0 ] || names hash "${hash[@]}"
})
if [ ${#missing[@]} -gt 0 ]; then
  echo "check_comment_paths: ${#missing[@]} comments name a file the checkout lacks:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "check_comment_paths: every file the comments of $((${#cpp[@]} + ${#hash[@]})) sources name is there"
