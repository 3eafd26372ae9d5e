#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The documents name the packages each ./qz command they describe installs,
# as ./qz names them: README.md those of ./qz run and ./qz test, CONTRIBUTING.md
# those of the package commands.
#   check_package_lists.sh SOURCE_DIR
set -euo pipefail
src=$1
status=0
check() {
  local document=$1 command
  shift
  # The document with its lines joined, as a reader sees a command wrapped over two lines.
  local text
  text=$(tr -s ' \n' '  ' <"$src/$document")
  for command in "$@"; do
    want="\`sudo apt-get install $("$src/qz" packages "$command")\`"
    if [[ $text != *"$want"* ]]; then
      echo "$document lacks $want, the packages ./qz $command installs" >&2
      status=1
    fi
  done
}
check README.md run test
check CONTRIBUTING.md package package-check
exit $status
