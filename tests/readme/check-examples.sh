#!/usr/bin/env bash
# Runs the README's examples as a newcomer does after scripts/demo.sh: every
# line "    $ COMMAND" of README.md, in order, from a root that holds the
# built programs as build/, the test data as tests/ and the templates map
# scripts/demo.sh leaves (map.json), and checks that each prints the lines
# the README shows under it.
#
#   tests/readme/check-examples.sh SOURCE_DIR BUILD_DIR
#
# The root is a temporary folder, removed at the end, so nothing the
# examples write lands in the tree. Standard output and standard error are
# caught apart, and the README's lines must be the two interleaved: a
# terminal shows them in the order the programs of a pipeline happen to
# write them. Only what the clock decides is masked: the acknowledgment's
# ISA09/ISA10 and GS04/GS05 and the time of a log line.
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir "$root"
ln -s "$build" "$root/build"
ln -s "$src/tests" "$root/tests"
"$src/scripts/write-map.sh" "$root/map.json"

# The examples: each command, and the lines shown under it (indented like
# the command, up to the first line that is not).
commands=()
shown=()
current=-1
while IFS= read -r line; do
  if [[ "$line" == '    $ '* ]]; then
    commands+=("${line#'    $ '}")
    shown+=("")
    current=$((${#commands[@]} - 1))
  elif ((current >= 0)) && [[ "$line" == '    '* ]]; then
    shown[current]+="${line#'    '}"$'\n'
  else
    current=-1
  fi
done <"$src/README.md"
((${#commands[@]} > 0)) || { echo "README.md shows no \"\$ \" example" >&2; exit 1; }

mask() {
  sed -E -e 's/^(ISA(\*[^*]*){8}\*)[0-9]{6}\*[0-9]{4}\*/\1YYMMDD*HHMM*/' \
         -e 's/^(GS\*FA(\*[^*]*){2}\*)[0-9]{8}\*[0-9]{4}\*/\1CCYYMMDD*HHMM*/' \
         -e 's/^\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{7}Z\]/[TIME]/'
}

# Whether the lines of file $1 are those of $2 and $3 interleaved, each in
# its own order.
interleaves() {
  local -a want out err
  mapfile -t want <"$1"
  mapfile -t out <"$2"
  mapfile -t err <"$3"
  ((${#want[@]} == ${#out[@]} + ${#err[@]})) || return 1
  # The pairs (lines of $2 taken, lines of $3 taken) that match so far.
  local -A reached=([0,0]=1) next
  local line key i j
  for line in "${want[@]}"; do
    next=()
    for key in "${!reached[@]}"; do
      i=${key%,*}
      j=${key#*,}
      ((i < ${#out[@]})) && [[ "${out[i]}" == "$line" ]] && next[$((i + 1)),$j]=1
      ((j < ${#err[@]})) && [[ "${err[j]}" == "$line" ]] && next[$i,$((j + 1))]=1
    done
    ((${#next[@]} > 0)) || return 1
    reached=()
    for key in "${!next[@]}"; do reached[$key]=1; done
  done
}

failed=0
for n in "${!commands[@]}"; do
  command=${commands[n]}
  printf '%s' "${shown[n]}" | mask >"$work/shown"
  (cd "$root" && bash -c "$command") >"$work/stdout" 2>"$work/stderr" </dev/null || true
  mask <"$work/stdout" >"$work/out"
  mask <"$work/stderr" >"$work/err"
  if interleaves "$work/shown" "$work/out" "$work/err"; then
    echo "ok: \$ $command"
  else
    failed=1
    echo "FAILED: \$ $command"
    echo "-- the README shows:"
    cat "$work/shown"
    echo "-- standard output:"
    cat "$work/stdout"
    echo "-- standard error:"
    cat "$work/stderr"
  fi
done
exit "$failed"
