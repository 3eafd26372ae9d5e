#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The hardening a caller sets in CXXFLAGS, CPPFLAGS or LDFLAGS (as
# dpkg-buildflags does) is theirs: a scratch configure with each set of flags
# compiles qzcheck with the caller's choice and none of the project's own for
# that kind, and without flags the project's own are there.
#   check_caller_flags.sh SOURCE_DIR CXX_COMPILER
# Exits 77 (skipped) without ninja, whose build file is read for the link flags.
set -euo pipefail
src=$1
cxx=$2
if ! command -v ninja >/dev/null; then
  echo "ninja not installed: skipped" >&2
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# Each case: the caller's variables, then the flags the compile (c:) or the
# link (l:) of qzcheck must hold (+) or lack (-), each once at most.
n=0
while IFS='|' read -r vars expect; do
  n=$((n + 1))
  dir=$tmp/$n
  # Only the case's own flags: a package build runs this with its own in the environment.
  read -ra assignments <<<"$vars"
  if ! env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u CMAKE_GENERATOR "${assignments[@]}" \
    cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQZ_BUILD_TESTS=OFF >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    echo "configure with '$vars' failed" >&2
    status=1
    continue
  fi
  compile=" $(grep -E '"command": .*/app/main\.cpp"' "$dir/compile_commands.json" | sed 's/.*"command": "//; s/",$//') "
  link=" $(awk '/^build qzcheck:/ { found = 1; next } found && /^  LINK_FLAGS = / { sub(/^  LINK_FLAGS = /, ""); print; exit }' "$dir/build.ninja") "
  for want in $expect; do
    where=${want%%:*}
    flag=${want#*:}
    sign=${flag:0:1}
    flag=${flag:1}
    [ "$where" = c ] && flags=$compile || flags=$link
    count=$(grep -oF -- " $flag " <<<"${flags// /  }" | wc -l || true)
    if [ "$sign" = + ] && [ "$count" -ne 1 ]; then
      echo "with '$vars': $flag is in the $where flags $count times, not once: $flags" >&2
      status=1
    elif [ "$sign" = - ] && [ "$count" -ne 0 ]; then
      echo "with '$vars': $flag should not be in the $where flags: $flags" >&2
      status=1
    fi
  done
done <<'CASES'
|c:+-D_FORTIFY_SOURCE=2 c:+-U_FORTIFY_SOURCE c:+-fstack-protector-strong c:+-fstack-clash-protection l:+-Wl,-z,relro l:+-Wl,-z,now l:+-pie
CXXFLAGS=-D_FORTIFY_SOURCE=3|c:+-D_FORTIFY_SOURCE=3 c:--D_FORTIFY_SOURCE=2 c:--U_FORTIFY_SOURCE c:+-fstack-protector-strong
CPPFLAGS=-D_FORTIFY_SOURCE=3 CXXFLAGS=-O2|c:+-D_FORTIFY_SOURCE=3 c:--D_FORTIFY_SOURCE=2 c:--U_FORTIFY_SOURCE
CPPFLAGS=-D_FORTIFY_SOURCE=3 CXXFLAGS=-D_FORTIFY_SOURCE=3|c:+-D_FORTIFY_SOURCE=3 c:--D_FORTIFY_SOURCE=2
CXXFLAGS=-fstack-protector-all CPPFLAGS=-U_FORTIFY_SOURCE|c:+-fstack-protector-all c:--fstack-protector-strong c:--D_FORTIFY_SOURCE=2 c:+-fstack-clash-protection
CXXFLAGS=-fno-stack-clash-protection|c:--fstack-clash-protection c:+-fstack-protector-strong
LDFLAGS=-Wl,-z,norelro|l:--Wl,-z,relro l:+-Wl,-z,now
LDFLAGS=-Wl,-z,lazy|l:--Wl,-z,now l:+-Wl,-z,relro
CASES
[ $status -eq 0 ] && echo "caller flags: the caller's hardening kept in $n configures"
exit $status
