#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# cpack -G DEB makes a Debian package with the program, its manual page and
# the user's README (compressed), the copyright and changelog files and the bash
# completion, the fields the package needs, and the same bytes when made twice
# with one SOURCE_DATE_EPOCH.
#   check_package.sh BUILD_DIR VERSION SOURCE_DIR fortify|no-fortify
# Exits 77 (skipped) where the Debian tools are missing.
set -euo pipefail
build=$1
version=$2
src=$3
fortify=$4
for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not installed: skipped" >&2
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "$*" >&2
  status=1
}

# make_package DIR: the package in DIR, dated as the changelog's latest entry.
make_package() {
  local date
  date=$(dpkg-parsechangelog -l "$src/debian/changelog" -STimestamp)
  if ! SOURCE_DATE_EPOCH=$date cpack -G DEB --config "$build/CPackConfig.cmake" -B "$1" >"$1.log" 2>&1; then
    cat "$1.log" >&2
    exit 1
  fi
  debs=("$1"/qzcheck_*.deb)
  if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "expected one qzcheck_*.deb, found: ${debs[*]}" >&2
    exit 1
  fi
}
make_package "$tmp/1"
deb=${debs[0]}
make_package "$tmp/2"
cmp -s "$deb" "${debs[0]}" || fail "two packages made with one SOURCE_DATE_EPOCH differ"

# Every file with its mode: the program executable, the rest readable; all
# owned by root, and the directories the usual 0755.
contents=$(dpkg-deb -c "$deb")
for entry in -rwxr-xr-x:./usr/bin/qzcheck -rw-r--r--:./usr/share/man/man1/qzcheck.1.gz \
  -rw-r--r--:./usr/share/doc/qzcheck/README.gz -rw-r--r--:./usr/share/doc/qzcheck/copyright \
  -rw-r--r--:./usr/share/doc/qzcheck/changelog.gz -rw-r--r--:./usr/share/bash-completion/completions/qzcheck; do
  mode=${entry%%:*}
  file=${entry#*:}
  grep -Eq "^$mode root/root .* $file\$" <<<"$contents" || fail "the package lacks $file with mode $mode, owned by root"
done
# qzbox and its page, in a build that has it (libfuse 3), with libfuse 3 among the dependencies.
if [ -x "$build/qzbox" ]; then
  for entry in -rwxr-xr-x:./usr/bin/qzbox -rw-r--r--:./usr/share/man/man1/qzbox.1.gz; do
    grep -Eq "^${entry%%:*} root/root .* ${entry#*:}\$" <<<"$contents" || fail "the package lacks ${entry#*:}"
  done
fi
mapfile -t odd < <(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' <<<"$contents")
[ ${#odd[@]} -eq 0 ] || fail "directories not 0755 root/root: ${odd[*]}"

# The compressed files hold their sources, with no name and no time in the header.
dpkg-deb -x "$deb" "$tmp/root"
for pair in usr/share/man/man1/qzcheck.1.gz:doc/qzcheck.1 usr/share/doc/qzcheck/README.gz:doc/README \
  usr/share/doc/qzcheck/changelog.gz:debian/changelog; do
  file=$tmp/root/${pair%%:*}
  source=$src/${pair#*:}
  gzip -dc "$file" | cmp -s - "$source" || fail "${pair%%:*} is not ${pair#*:} compressed"
  # Bytes 3 to 7 of a gzip header: the flags (FNAME is 0x08) and the time.
  header=$(od -An -tx1 -j3 -N5 "$file" | tr -d ' \n')
  [ "$header" = 0000000000 ] || fail "${pair%%:*} has a name or a time in its gzip header ($header)"
done
cmp -s "$tmp/root/usr/share/doc/qzcheck/copyright" "$src/debian/copyright" || fail "copyright is not debian/copyright"
head -1 "$tmp/root/usr/share/doc/qzcheck/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
"$src/tests/package/check_hardening.sh" "$tmp/root/usr/bin/qzcheck" "$fortify" || status=1

field() { dpkg-deb -f "$deb" "$1"; }
expect() {
  local name=$1 want=$2 got
  got=$(field "$name")
  [ "$got" = "$want" ] || fail "$name: '$got', expected '$want'"
}
expect Package qzcheck
expect Version "$version"
expect Section electronics
expect Architecture "$(dpkg --print-architecture)"
# The maintainer is the one who signs the changelog's entries.
expect Maintainer "$(dpkg-parsechangelog -l "$src/debian/changelog" -SMaintainer)"
[ -n "$(field Description)" ] || fail "no Description"
# dpkg-shlibdeps found the C and C++ run-time libraries qzcheck links against.
depends=$(field Depends)
libs=(libc6 libstdc++6)
[ -x "$build/qzbox" ] && libs+=(libfuse3-3)
for lib in "${libs[@]}"; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends '$depends' lacks $lib"
done
exit $status
