#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README names the packages ./qz run, ./qz test and the package commands
# install, as ./qz names them.
#   check_package_lists.sh SOURCE_DIR
set -euo pipefail
src=$1
# The README with its lines joined, as a reader sees a command wrapped over two lines.
readme=$(tr -s ' \n' '  ' <"$src/README.md")
status=0
for command in run test package package-check; do
  want="\`sudo apt-get install $("$src/qz" packages "$command")\`"
  if [[ $readme != *"$want"* ]]; then
    echo "README.md lacks $want, the packages ./qz $command installs" >&2
    status=1
  fi
done
exit $status
