#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# lintian, with the pedantic checks, finds no error and no warning in the
# packages (binary .deb or source .dsc); the other tags it shows are printed.
#   check_lintian.sh PACKAGE...
set -euo pipefail
names=$(for package in "$@"; do basename "$package"; done | paste -sd ' ')
out=$(lintian --pedantic --display-info --fail-on error,warning "$@" 2>&1) && status=0 || status=$?
# lintian warns that it runs as root, as CI does; that says nothing of the packages.
out=$(grep -v '^running with root privileges is not recommended!$' <<<"$out" || true)
[ -z "$out" ] || printf '%s\n' "$out"
if [ "$status" -ne 0 ]; then
  echo "lintian: errors or warnings in $names" >&2
  exit 1
fi
echo "lintian: no error and no warning in $names"
