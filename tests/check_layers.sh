#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The layer rule of cmake/Layers.cmake, checked on what the build made:
#   includes  every header a unit's objects included (Ninja's record of them)
#             lies in the unit's own folder or in a layer it may use, also
#             when reached with "../"
#   symbols   no symbol a unit's objects leave undefined is defined only by a
#             layer it may not use (nm), so a declaration and a call across
#             the layers are caught although the program links every layer
# A unit is a layer or a folder of tests/ (which may use tests/support and the
# test folders of the layers it may use).
#   check_layers.sh includes|symbols RULES SOURCE_DIR BUILD_DIR NINJA NM
set -euo pipefail
check=$1
rules=$2
src=$(realpath "$3")
build=$(realpath "$4")
ninja=$5
nm=$6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

declare -A uses nm_files objects
units=()
while IFS='|' read -r name unit_uses unit_nm unit_objects; do
  [ -n "$name" ] || continue
  units+=("$name")
  uses[$name]=$unit_uses
  nm_files[$name]=${unit_nm//;/ }
  objects[$name]=${unit_objects//;/ }
done <"$rules"

# folder_of PATH: the layer folder a path below the source (or tests/) lies
# in: its first folder, and for platform/ the room below it too.
folder_of() {
  local path=$1 first
  first=${path%%/*}
  if [ "$first" = platform ] && [[ $path == platform/*/* ]]; then
    path=${path#platform/}
    echo "platform/${path%%/*}"
  else
    echo "$first"
  fi
}

# may_include UNIT FOLDER: whether UNIT may include the headers of FOLDER.
may_include() {
  local unit=$1 folder=$2 layer
  [ "$folder" = "$unit" ] && return 0
  if [[ $unit == tests/* ]]; then
    [ "$folder" = tests/support ] && return 0
  fi
  for layer in ${uses[$unit]}; do
    [ "$folder" = "$layer" ] && return 0
    [[ $unit == tests/* && $folder == "tests/$layer" ]] && return 0
  done
  return 1
}

violations=0
report() {
  echo "$*" >&2
  violations=$((violations + 1))
}

check_includes() {
  if [ ! -f "$build/build.ninja" ]; then
    echo "check_layers: $build is not a Ninja build; Ninja's record of the headers is needed: skipped" >&2
    exit 77
  fi
  # Object, then the headers it included, as "OBJECT HEADER" lines.
  "$ninja" -C "$build" -t deps | awk '
    /^[^ \t].*: #deps/ { sub(/: #deps.*/, ""); object = $0; next }
    /^[ \t]+[^ \t]/ { sub(/^[ \t]+/, ""); print object "\t" $0 }' >"$tmp/deps"
  [ -s "$tmp/deps" ] || { echo "check_layers: Ninja has no record of headers: build first" >&2; exit 1; }

  # Each object file, absolute, with its unit.
  local unit object
  for unit in "${units[@]}"; do
    for object in ${objects[$unit]}; do
      printf '%s\t%s\n' "$(realpath -m "$object")" "$unit"
    done
  done | sort -u >"$tmp/units"

  # Each header as the compiler named it, with its real path: "../" and the
  # include roots' links resolved.
  cut -f2 "$tmp/deps" | sort -u >"$tmp/headers"
  (cd "$build" && tr '\n' '\0' <"$tmp/headers" | xargs -0 realpath -m --) >"$tmp/real"
  paste "$tmp/headers" "$tmp/real" >"$tmp/resolved"

  # OBJECT UNIT HEADER REAL-HEADER for the objects of a unit.
  awk -F'\t' -v build="$build" '
    FILENAME == ARGV[1] { unit[$1] = $2; next }
    FILENAME == ARGV[2] { real[$1] = $2; next }
    {
      object = $1
      if (object !~ /^\//) object = build "/" object
      if (object in unit) print object "\t" unit[object] "\t" $2 "\t" real[$2]
    }' "$tmp/units" "$tmp/resolved" "$tmp/deps" >"$tmp/uses"

  local header real folder rest
  while IFS=$'\t' read -r object unit header real; do
    case $real in
      "$build"/generated/*) folder=app ;;
      "$src"/tests/*)
        rest=${real#"$src"/tests/}
        folder=tests/$(folder_of "$rest")
        ;;
      "$src"/*)
        rest=${real#"$src"/}
        folder=$(folder_of "$rest")
        ;;
      *) continue ;;
    esac
    may_include "$unit" "$folder" ||
      report "$unit: ${object##*/} includes ${real#"$src"/} (as \"$header\"); $unit may use: ${uses[$unit]:-nothing of ours}"
  done <"$tmp/uses"
}

check_symbols() {
  local unit layer layers=()
  for unit in "${units[@]}"; do
    [[ $unit == tests/* ]] || layers+=("$unit")
  done
  for unit in "${units[@]}"; do
    # shellcheck disable=SC2086
    "$nm" -P --defined-only ${nm_files[$unit]} 2>/dev/null | awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' |
      sort -u >"$tmp/defined.${unit//\//_}"
  done
  for unit in "${units[@]}"; do
    # What the unit takes from elsewhere: undefined in it, defined nowhere it may look.
    # shellcheck disable=SC2086
    "$nm" -P --undefined-only ${nm_files[$unit]} 2>/dev/null | awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' |
      sort -u | comm -23 - "$tmp/defined.${unit//\//_}" >"$tmp/needed"
    for layer in ${uses[$unit]}; do
      comm -23 "$tmp/needed" "$tmp/defined.${layer//\//_}" >"$tmp/left"
      mv "$tmp/left" "$tmp/needed"
    done
    for layer in "${layers[@]}"; do
      [ "$layer" = "$unit" ] && continue
      [[ " ${uses[$unit]} " == *" $layer "* ]] && continue
      comm -12 "$tmp/needed" "$tmp/defined.${layer//\//_}" >"$tmp/hits"
      while read -r symbol; do
        report "$unit uses $(c++filt <<<"$symbol"), defined by $layer; $unit may use: ${uses[$unit]:-nothing of ours}"
      done <"$tmp/hits"
    done
  done
}

case $check in
  includes) check_includes ;;
  symbols) check_symbols ;;
  *)
    echo "usage: check_layers.sh includes|symbols RULES SOURCE_DIR BUILD_DIR NINJA NM" >&2
    exit 2
    ;;
esac
if [ $violations -gt 0 ]; then
  echo "check_layers: $violations uses of a layer above ($check)" >&2
  exit 1
fi
echo "check_layers: ${#units[@]} units, none uses a layer above ($check)"
