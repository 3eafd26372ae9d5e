#!/usr/bin/env bash
# cmake --install puts the program, its manual page and the README in place.
#   check_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
status=0
for file in bin/qzcheck share/man/man1/qzcheck.1 share/doc/qzcheck/README.md; do
  if [ ! -f "$tmp/usr/$file" ]; then
    echo "missing after install: $file" >&2
    status=1
  fi
done
[ -x "$tmp/usr/bin/qzcheck" ] || { echo "bin/qzcheck is not executable" >&2; status=1; }
got=$("$tmp/usr/bin/qzcheck" --version </dev/null)
if [ "$got" != "qzcheck $version" ]; then
  echo "installed qzcheck --version says '$got', not 'qzcheck $version'" >&2
  status=1
fi
exit $status
