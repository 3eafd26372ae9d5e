#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every test name reads well in `ctest -N` and stays the same from run
# to run: no parameter dumped as bytes ("NN-byte object <...>"), no space or quote,
# no case named only by its number, no name twice, and CTest's names are GoogleTest's own.
#   tests/check_test_names.sh QZTESTS BUILD_DIR
set -euo pipefail
tests=$1
build=$2
failed=0

# A finding: what is wrong, then up to ten of the lines that show it.
problem() {
  echo "check_test_names: $1" >&2
  shift
  [ $# -eq 0 ] || printf '  %s\n' "${@:1:10}" >&2
  [ $# -le 10 ] || echo "  ... and $(($# - 10)) more" >&2
  failed=1
}

# Lines of $1 that match the extended regex $2.
matching() {
  grep -E -- "$2" <<<"$1" || true
}

listing=$("$tests" --gtest_list_tests)
again=$("$tests" --gtest_list_tests)
if [ "$listing" != "$again" ]; then
  mapfile -t changed < <(diff <(echo "$listing") <(echo "$again") | grep '^[<>]' || true)
  problem "the test listing changes between two runs (a parameter printed from its bytes?):" "${changed[@]}"
fi

# "Suite." lines, then the suite's tests indented; GetParam() comments after '#'.
gtest_names=$(awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' <<<"$listing")
[ -n "$gtest_names" ] || problem "$tests lists no tests"

mapfile -t dumped < <(matching "$listing" 'byte object')
[ ${#dumped[@]} -eq 0 ] || problem "parameters printed as bytes; give the case a PrintTo:" "${dumped[@]}"

ctest_names=$(ctest --test-dir "$build" -N | sed -nE 's/^ *Test +#[0-9]+: //p')
[ -n "$ctest_names" ] || problem "ctest lists no tests in $build"

mapfile -t unreadable < <(matching "$ctest_names" "[[:space:]\"'<>]|byte object")
[ ${#unreadable[@]} -eq 0 ] || problem "names with spaces, quotes or bytes:" "${unreadable[@]}"

mapfile -t numbered < <(matching "$ctest_names" '/[0-9]+$')
[ ${#numbered[@]} -eq 0 ] || problem "parameterised tests named by number; give them a name generator:" "${numbered[@]}"

mapfile -t twice < <(sort <<<"$ctest_names" | uniq -d)
[ ${#twice[@]} -eq 0 ] || problem "names listed twice:" "${twice[@]}"

mapfile -t renamed < <(comm -23 <(sort <<<"$gtest_names") <(sort <<<"$ctest_names"))
[ ${#renamed[@]} -eq 0 ] || problem "GoogleTest names CTest does not list as they are:" "${renamed[@]}"

[ "$failed" -eq 0 ] && echo "check_test_names: $(wc -l <<<"$ctest_names") names, all readable and distinct"
exit "$failed"
