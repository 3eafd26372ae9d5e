#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Healthy runs on a machine with every core busy are not voided: the batch
# self-test against the simulated box, at the real-time priority the run takes
# where it may, with a busy loop on every core. Skipped (77) where no real-time
# priority can be had, since only that promises wake-ups this close.
#   busy_machine.sh QZCHECK_BINARY [RUNS]
set -euo pipefail
qzcheck=$1
runs=${2:-2}
dir=$(mktemp -d)
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# The priority the run would have, from a report's start record.
QZCHECK_PORT=sim "$qzcheck" --self-test --quiet --report="$dir/probe.jsonl" >/dev/null
if ! grep -q '"priority":"fifo' "$dir/probe.jsonl"; then
  echo "busy_machine: no real-time priority for this user: skipped" >&2
  exit 77
fi

for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=("$!")
done

failed=0
for run in $(seq "$runs"); do
  status=0
  QZCHECK_PORT=sim "$qzcheck" --self-test --quiet >"$dir/out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "busy_machine: run $run on a busy machine ended with status $status:" >&2
    cat "$dir/out" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "busy_machine: $runs healthy runs passed with every core busy"
exit "$failed"
