#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A program carries the hardening a distribution expects: position-independent,
# full RELRO with immediate binding, the stack protector and, when built with
# optimisation, glibc's checked calls (_FORTIFY_SOURCE). These are read from
# the ELF file alone, so that the verdict is the same whatever else is
# installed: hardening-check (devscripts) would add control-flow protection,
# which no program linked with Debian 12's start files can have.
#   check_hardening.sh PROGRAM [no-fortify]
set -euo pipefail
program=$1
fortify=${2:-fortify}
status=0
fail() {
  echo "$program: $*" >&2
  status=1
}

header=$(readelf -hW "$program")
dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
imports=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')

grep -Eq 'Type: +DYN' <<<"$header" || fail "not position-independent (ELF type is not DYN)"
grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" || fail "no PIE flag in the dynamic section"
grep -q 'GNU_RELRO' <<<"$segments" || fail "no RELRO segment (link with -z relro)"
grep -Eq '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || fail "no immediate binding (link with -z now)"
grep -qx '__stack_chk_fail' <<<"$imports" || fail "no stack protector (__stack_chk_fail is not called)"
if [ "$fortify" = fortify ]; then
  grep -Eqx '__[a-z_]+_chk' <<<"$(grep -vx '__stack_chk_fail' <<<"$imports")" ||
    fail "no fortified libc call (compile with -D_FORTIFY_SOURCE=2 and optimisation)"
fi

exit $status
