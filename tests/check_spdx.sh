#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Lists the tracked sources whose first lines do not name the project's licence
# with an SPDX line ("SPDX-License-Identifier: GPL-2.0-or-later", in the file's
# own comment syntax, after a shebang line if there is one), and fails if any.
# Sources: C++ files and headers, CMake files, shell scripts (by name or by
# shebang), the manual page and the bash completion.
#   check_spdx.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/..}
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check_spdx: $src is not a git checkout: skipped" >&2
  exit 77
fi
cd "$src"
spdx='SPDX-License-Identifier: GPL-2.0-or-later'

sources() {
  git ls-files -z -- '*.cpp' '*.h' '*.cmake' '*.in' '*.sh' 'CMakeLists.txt' '*/CMakeLists.txt' \
    '*.1' '*.bash-completion' | tr '\0' '\n'
  # Scripts without a suffix, known by their shebang.
  git ls-files -z | while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ "$(head -c 2 "$file" | tr -d '\0')" = '#!' ] && echo "$file"
  done
}

mapfile -t files < <(sources | sort -u)
missing=()
for file in "${files[@]}"; do
  head -n 3 "$file" | grep -qF "$spdx" || missing+=("$file")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "check_spdx: ${#missing[@]} of ${#files[@]} sources lack the line '$spdx':" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "check_spdx: all ${#files[@]} sources name their licence"
