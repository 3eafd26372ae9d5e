#!/usr/bin/env bash
# cpack -G DEB makes a Debian package with the program, its manual page and
# the README, and the fields the package needs.
#   check_package.sh BUILD_DIR VERSION
# Exits 77 (skipped) where the Debian tools are missing.
set -euo pipefail
build=$1
version=$2
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not installed: skipped" >&2
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  exit 1
fi
debs=("$tmp"/qzcheck_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "expected one qzcheck_*.deb, found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}

status=0
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/qzcheck ./usr/share/man/man1/qzcheck.1 ./usr/share/doc/qzcheck/README.md; do
  if ! grep -q " $file\$" <<<"$contents"; then
    echo "the package lacks $file" >&2
    status=1
  fi
done

field() { dpkg-deb -f "$deb" "$1"; }
expect() {
  local name=$1 want=$2 got
  got=$(field "$name")
  if [ "$got" != "$want" ]; then
    echo "$name: '$got', expected '$want'" >&2
    status=1
  fi
}
expect Package qzcheck
expect Version "$version"
expect Section electronics
expect Architecture "$(dpkg --print-architecture)"
[ -n "$(field Maintainer)" ] || { echo "no Maintainer" >&2; status=1; }
[ -n "$(field Description)" ] || { echo "no Description" >&2; status=1; }
# dpkg-shlibdeps found the C and C++ run-time libraries qzcheck links against.
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  if ! grep -q "\b$lib\b" <<<"$depends"; then
    echo "Depends '$depends' lacks $lib" >&2
    status=1
  fi
done
exit $status
