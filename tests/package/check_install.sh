#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# cmake --install puts the program, its manual page and the user's README
# (compressed), the copyright and changelog files and the bash completion in place.
#   check_install.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1
version=$2
src=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
status=0
fail() {
  echo "$*" >&2
  status=1
}
# Each installed file and what it must hold: the source file itself, or
# that file compressed.
while read -r file kind source; do
  if [ ! -f "$tmp/usr/$file" ]; then
    fail "missing after install: $file"
  elif [ "$kind" = same ] && ! cmp -s "$tmp/usr/$file" "$src/$source"; then
    fail "$file differs from $source"
  elif [ "$kind" = gzip ] && ! gzip -dc "$tmp/usr/$file" | cmp -s - "$src/$source"; then
    fail "$file is not $source compressed"
  fi
done < <(
  cat <<'LIST'
bin/qzcheck program -
share/man/man1/qzcheck.1.gz gzip doc/qzcheck.1
share/doc/qzcheck/README.gz gzip doc/README
share/doc/qzcheck/copyright same debian/copyright
share/doc/qzcheck/changelog.gz gzip debian/changelog
share/bash-completion/completions/qzcheck same doc/qzcheck.bash-completion
LIST
  # qzbox and its page, in a build that has it (libfuse 3).
  if [ -x "$build/qzbox" ]; then
    echo "bin/qzbox program -"
    echo "share/man/man1/qzbox.1.gz gzip doc/qzbox.1"
  fi
)
[ -x "$tmp/usr/bin/qzcheck" ] || fail "bin/qzcheck is not executable"
got=$("$tmp/usr/bin/qzcheck" --version </dev/null)
[ "$got" = "qzcheck $version" ] || fail "installed qzcheck --version says '$got', not 'qzcheck $version'"
if [ -x "$build/qzbox" ]; then
  got=$("$tmp/usr/bin/qzbox" --version </dev/null)
  [ "$got" = "qzbox $version" ] || fail "installed qzbox --version says '$got', not 'qzbox $version'"
fi
exit $status
