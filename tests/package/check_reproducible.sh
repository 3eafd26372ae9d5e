#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Two packages made from one source with one SOURCE_DATE_EPOCH are the same
# bytes; if not, says where they differ.
#   check_reproducible.sh FIRST.deb SECOND.deb
set -euo pipefail
first=$1
second=$2
if cmp -s "$first" "$second"; then
  echo "reproducible: $(basename "$first") is the same bytes twice ($(sha256sum <"$first" | cut -c1-16))"
  exit 0
fi
echo "not reproducible: $first and $second differ" >&2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for n in 1 2; do
  deb=$first
  [ $n = 2 ] && deb=$second
  mkdir -p "$tmp/$n"
  dpkg-deb -I "$deb" >"$tmp/$n/info"
  dpkg-deb -c "$deb" >"$tmp/$n/contents"
  dpkg-deb -x "$deb" "$tmp/$n/root"
done
diff "$tmp/1/info" "$tmp/2/info" >&2 || true
diff "$tmp/1/contents" "$tmp/2/contents" >&2 || true
diff -r "$tmp/1/root" "$tmp/2/root" >&2 || true
exit 1
