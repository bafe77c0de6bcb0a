#!/usr/bin/env bash
# Writes the templates map of the bundled fixtures (the 850 and 856 of
# version 004010 in tests/data) to FILE, map.json at the repository's root
# unless named. Its locations are absolute, so x12parse works with it from
# any working directory.
#
#   scripts/write-map.sh [FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/map.json}"
data="$root/tests/data"
# The folder as a JSON string's text: backslashes and quotation marks escaped.
data_json=$(printf '%s' "$data" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
cat >"$out" <<MAP
{"default":null,"maps":{
  "850:004010":{"type":1,"name":"850_004010.json","location":"$data_json"},
  "856:004010":{"type":1,"name":"856_004010.json","location":"$data_json"}}}
MAP
