#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The user's README (doc/README, installed with the package) names only
# options that qzcheck --help shows and simulator options that the manual page
# describes, so that it cannot keep a name the program has dropped.
#   check_user_readme.sh SOURCE_DIR QZCHECK
set -euo pipefail
src=$1
qzcheck=$2
readme=$src/doc/README
help=$("$qzcheck" --help)
# The manual page's option names as typed: \- is a hyphen there.
manual=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$src/doc/qzcheck.1")
status=0

mapfile -t options < <(grep -oE -- '(^|[^a-z-])--[a-z][a-z-]*' "$readme" | sed 's/^[^-]*//' | sort -u)
[ ${#options[@]} -gt 0 ] || { echo "no option found in $readme" >&2; exit 1; }
for option in "${options[@]}"; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$help" || {
    echo "doc/README names $option, which qzcheck --help does not show" >&2
    status=1
  }
done

# Simulator options: the words before = in the simulator's section and in the
# QZCHECK_PORT=sim: examples, and absent.
section=$(awk '/^The simulator$/ { on = 1 } /^The self-test without the screen$/ { on = 0 } on' "$readme")
mapfile -t sim < <({
  grep -oE '(^|[^a-zA-Z_-])[a-z]+(-[a-z]+)*=' <<<"$section" | sed 's/^[^a-z]//'
  grep -oE 'sim:[^ ]*' "$readme" | sed 's/^sim://' | tr ',' '\n' | grep -oE '^[a-z]+(-[a-z]+)*='
  grep -owE 'absent' <<<"$section"
} | sort -u)
[ ${#sim[@]} -gt 0 ] || { echo "no simulator option found in $readme" >&2; exit 1; }
for option in "${sim[@]}"; do
  grep -qE -- "^\\.B[IR]? $option" <<<"$manual" || {
    echo "doc/README names the simulator option $option, which the manual page does not describe" >&2
    status=1
  }
done
[ $status -eq 0 ] && echo "doc/README: ${#options[@]} options and ${#sim[@]} simulator options, all known"
exit $status
