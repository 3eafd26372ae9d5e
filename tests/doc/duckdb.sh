#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the SQL of a file with DuckDB, in the current folder, and prints each
# row of its result as a line, the values separated by tabs (null as nothing,
# a list's elements separated by spaces). DuckDB is the duckdb command where
# the machine has one (Debian's package), else its Node.js client, installed
# with npm into BUILD/duckdb on first use.
#   duckdb.sh BUILD SQLFILE
# Exit status 77, with the reason on standard output, when neither can be had.
set -euo pipefail
build=$1
sql=$(<"$2")
skip() {
  echo "skipped: $*"
  exit 77
}

if command -v duckdb >/dev/null; then
  exec duckdb -noheader -list -separator "$(printf '\t')" -c "$sql"
fi

command -v node >/dev/null || skip "neither duckdb nor Node.js is installed (apt-get install duckdb, or nodejs npm)"
command -v npm >/dev/null || skip "neither duckdb nor npm is installed (apt-get install duckdb, or npm)"
client=$build/duckdb
if [ ! -d "$client/node_modules/@duckdb/node-api" ]; then
  # Installed beside, then moved into place whole: a run cut short leaves no half client.
  tmp=$(mktemp -d "$build/duckdb.XXXXXX")
  # One try, not npm's minutes of retries, where the registry cannot be reached.
  if ! timeout 120 npm install --prefix "$tmp" --no-audit --no-fund --no-save --fetch-retries=0 \
    --fetch-timeout=30000 @duckdb/node-api@1.5.6-r.1 >"$tmp/npm.log" 2>&1; then
    why=$(grep -m 1 -i 'error' "$tmp/npm.log" || echo "no answer within 120 s")
    rm -rf "$tmp"
    skip "npm could not install @duckdb/node-api: $why"
  fi
  mv -T "$tmp" "$client" 2>/dev/null || rm -rf "$tmp"
fi
NODE_PATH=$client/node_modules exec node -e '
const { DuckDBInstance } = require("@duckdb/node-api");
(async () => {
  const db = await DuckDBInstance.create(":memory:");
  const result = await (await db.connect()).runAndReadAll(process.argv[1]);
  for (const row of result.getRowsJson()) {
    console.log(row.map((v) => (v === null ? "" : Array.isArray(v) ? v.join(" ") : String(v))).join("\t"));
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});' "$sql"
