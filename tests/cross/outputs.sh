#!/usr/bin/env bash
# Writes what the sample host prints for the test data into a folder, one
# file per output, so that two builds of the library (one for another
# architecture, run under an emulator) can be compared byte for byte with
# diff -r:
#
#   tests/cross/outputs.sh OUT_DIR X12PARSE [LAUNCHER...]
#
# LAUNCHER, when given, is the command that runs X12PARSE (an emulator and
# its options). For every file of tests/data: parse in modes 1 and 3 (and in
# mode 3 with the call configuration), split by that configuration, and
# build with and without a postfix; build again from the JSON each parse
# gave; and build the 850 sample with each delimiter planted in BEG03 where
# a word-at-a-time search must see it. Each output keeps standard output,
# standard error and the exit status. Only the clock's values are masked: the
# acknowledgment's ISA09/ISA10 and GS04/GS05.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
x12parse=$2
shift 2
launcher=("$@")
data="$src/tests/data"

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/scripts/write-map.sh" "$work/map.json"
config="$data/call_config.json"

# With the interchange's own element separator, whichever it is.
mask() {
  perl -pe 's/(ISA(\W)(?:(?:(?!\2).)*\2){8})\d{6}\2\d{4}\2/$1YYMMDD$2HHMM$2/g;
            s/(GS(\W)FA\2(?:(?:(?!\2).)*\2){2})\d{8}\2\d{4}\2/$1CCYYMMDD$2HHMM$2/g'
}

# run NAME ARGS...: one output, as NAME (standard output alone stays as
# $work/NAME.out, for a build to read back). Only an acknowledgment, from a
# parse in mode 3, holds the clock's values.
run() {
  local name=$1
  shift
  local rc=0 filter=cat
  [[ "$name" == *.mode3* ]] && filter=mask
  "${launcher[@]}" "$x12parse" "$@" >"$work/$name.out" 2>"$work/stderr" </dev/null || rc=$?
  {
    echo "exit $rc"
    echo "-- standard output"
    $filter <"$work/$name.out"
    echo "-- standard error"
    $filter <"$work/stderr"
  } >"$out/$name"
}

for path in "$data"/*; do
  [[ -f "$path" ]] || continue
  file=$(basename "$path")
  run "$file.mode1" "$work/map.json" 1 "$path"
  run "$file.mode3" "$work/map.json" 3 "$path"
  run "$file.mode3-config" "$work/map.json" 3 "$config" "$path"
  run "$file.split" split "$work/map.json" 1 "$config" "$path"
  run "$file.build" build "$path"
  run "$file.build-postfix" build "$path" $'\n'
  run "$file.mode1.build" build "$work/$file.mode1.out"
  run "$file.mode1.build-postfix" build "$work/$file.mode1.out" $'\n'
done

# Each delimiter of the 850 sample first, last and inside BEG03, and first
# in the last, partial eight bytes of a longer value.
n=0
for value in 'P~1' 'X*Y' 'PO-10001~23' '~BCDEFG' 'PO-1001~' 'PO:1001' 'PO^1001' 'A*'; do
  n=$((n + 1))
  sed "0,/\"PurchaseOrderNumber_3\":\"PO-1001\"/s//\"PurchaseOrderNumber_3\":\"$value\"/" \
    "$data/850_sample.parsed.json" >"$work/beg03-$n.json"
  run "beg03-$n.build" build "$work/beg03-$n.json"
done
