#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The bash completion of doc/qzcheck.bash-completion: a table of command lines
# and what Tab offers there, with '=' a word break (bash's default) and not; and
# every option that qzcheck --help lists is offered.
#   check_completion.sh SOURCE_DIR QZCHECK
set -uo pipefail
src=$1
qzcheck=$2
# shellcheck source=/dev/null
source "$src/doc/qzcheck.bash-completion" || exit 1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
touch "$tmp/results.jsonl" "$tmp/run.log"
failed=0

# What compopt was asked, outside a real completion.
compopt() { COMPOPTS+=" $*"; }

# complete_line LINE BREAKS: COMPREPLY and COMPOPTS for Tab at the end of LINE,
# its words split as bash splits them with COMP_WORDBREAKS=BREAKS.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#1}
  COMP_WORDBREAKS=$2
  local spaced=$1
  [[ $COMP_WORDBREAKS == *=* ]] && spaced=${spaced//=/ = }
  read -r -a COMP_WORDS <<<"$spaced"
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  if [[ $1 == *' ' ]]; then
    COMP_WORDS+=("")
    COMP_CWORD=${#COMP_WORDS[@]}-1
  fi
  COMPREPLY=()
  COMPOPTS=
  _qzcheck qzcheck "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

# Each case: name | line | '=' a word break (split) or not (whole) | the replies,
# sorted, space-separated | an option compopt must be given, or -.
cases=(
  "option|qzcheck --se|split|--self-test|-"
  "probe|qzcheck --pr|split|--probe|-"
  "optionsOfAPrefix|qzcheck --l|split|--label= --list-ports --loop --loop=|-"
  "keepGoing|qzcheck --self-test --loop=500 --k|split|--keep-going|-"
  "durationForms|qzcheck --self-test --duration=|split|45m 8h 90s|-"
  "diagnose|qzcheck --self-test --di|split|--diagnose|-"
  "summary|qzcheck --su|split|--summary|-"
  "shortOptions|qzcheck -|split|--address= --diagnose --duration= --format= --help --html= --keep-going --label= --list-ports --loop --loop= --meta= --metrics= --port= --probe --quiet --report= --self-test --sockets= --station= --summary --version -P -V -h|-"
  "summaryForms|qzcheck --summary --format=|split|csv json text|-"
  "portListForms|qzcheck --list-ports --format=|split|json text|-"
  "pageSockets|qzcheck --summary --html=p --sockets=|split|all failed|-"
  "pageSocketsAfterASpace|qzcheck --summary --html=p --sockets a|split|all|-"
  "pageFile|qzcheck --summary --html=$tmp/res|split|$tmp/results.jsonl|filenames"
  "valueOptionKeepsTheCursorAtItsEquals|qzcheck --rep|split|--report=|nospace"
  "slashOptionInAnyCase|qzcheck /b|split|/BW|-"
  "everyAddress|qzcheck --address=|split|278 378 3BC LPT1 LPT2 LPT3|-"
  "addressesOfAPrefixInAnyCase|qzcheck --self-test --address=lpt|split|LPT1 LPT2 LPT3|-"
  "addressWholeWord|qzcheck --address=2|whole|--address=278|-"
  "addressAfterASpace|qzcheck --self-test --address 3|split|378 3BC|-"
  "reportFile|qzcheck --self-test --report=$tmp/res|split|$tmp/results.jsonl|filenames"
  "reportFileAfterASpace|qzcheck --report $tmp/ru|split|$tmp/run.log|filenames"
  "reportFileWholeWord|qzcheck --report=$tmp/ru|whole|--report=$tmp/run.log|filenames"
  "portBackends|qzcheck --self-test --port=s|split|sim sim:|-"
  "portBackendAfterTheShortForm|qzcheck -P d|split|direct direct:|-"
  "stationFile|qzcheck --station=$tmp/res|split|$tmp/results.jsonl|filenames"
  "stationFileAfterASpace|qzcheck --station $tmp/ru|split|$tmp/run.log|filenames"
  "metricsFile|qzcheck --self-test --metrics=$tmp/ru|split|$tmp/run.log|filenames"
  "metricsFileWholeWord|qzcheck --metrics=$tmp/ru|whole|--metrics=$tmp/run.log|filenames"
  "noLoopCount|qzcheck --self-test --loop=|split||-"
  "noMetaValue|qzcheck --self-test --meta=operator=|split||-"
  "noLabelText|qzcheck --self-test --label=|split||-"
  "noLabelTextAfterASpace|qzcheck --self-test --label S|split||-"
  "summaryReport|qzcheck --summary $tmp/res|split|$tmp/results.jsonl|filenames"
  "summaryEveryReportOfAFolder|qzcheck --summary $tmp/results.jsonl $tmp/|split|$tmp/results.jsonl $tmp/run.log|filenames"
  "summaryReportWholeWord|qzcheck --summary $tmp/ru|whole|$tmp/run.log|filenames"
  "summaryOptionIsNoFile|qzcheck --summary --|split|--address= --diagnose --duration= --format= --help --html= --keep-going --label= --list-ports --loop --loop= --meta= --metrics= --port= --probe --quiet --report= --self-test --sockets= --station= --summary --version|-"
  "htmlFile|qzcheck --summary r --html=$tmp/res|split|$tmp/results.jsonl|filenames"
  "htmlFileWholeWord|qzcheck --summary r --html=$tmp/ru|whole|--html=$tmp/run.log|filenames"
  "htmlFileAfterASpace|qzcheck --summary r --html $tmp/ru|split|$tmp/run.log|filenames"
  "nothingAfterHelp|qzcheck --help --|split||-"
  "nothingAfterShortVersion|qzcheck -V --|split||-"
  "nothingAfterListPorts|qzcheck --list-ports |split||-"
  "noFileForAnOperand|qzcheck res|split||-"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name line breaks want option <<<"$entry"
  if [ "$breaks" = split ]; then complete_line "$line" $' \t\n"\'><=;|&(:'; else complete_line "$line" $' \t\n"\'><;|&(:'; fi
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | xargs)
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: '$line' offers '$got', expected '$want'" >&2
    failed=1
  elif [ "$option" != - ] && [[ $COMPOPTS != *"$option"* ]]; then
    echo "FAIL $name: '$line' does not set compopt -o $option (got '$COMPOPTS')" >&2
    failed=1
  else
    echo "ok $name"
  fi
done

# Every option of --help: the first column of its indented option lines, the
# value's name dropped after '='.
mapfile -t listed < <("$qzcheck" --help | sed -nE 's/^  ((-|\/)[^ ]*( [^ ]+)?)  .*/\1/p; s/^  ((-|\/)[^ ]*)( [^ ]+)?$/\1/p' |
  tr ',' '\n' | sed -E 's/^ +//; s/=.*/=/' | sort -u)
[ ${#listed[@]} -gt 5 ] || { echo "FAIL: read only ${#listed[@]} options from qzcheck --help" >&2; exit 1; }
complete_line "qzcheck -" $' \t\n"\'><=;|&(:'
offered=("${COMPREPLY[@]}")
complete_line "qzcheck /" $' \t\n"\'><=;|&(:'
offered+=("${COMPREPLY[@]}")
for option in "${listed[@]}"; do
  if ! printf '%s\n' "${offered[@]}" | grep -qxF -- "$option"; then
    echo "FAIL: qzcheck --help lists $option, which the completion does not offer: add it to the options in doc/qzcheck.bash-completion" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "ok every option of --help (${#listed[@]}) is offered"
exit $failed
