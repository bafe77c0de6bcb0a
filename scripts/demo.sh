#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine (installs the build packages when
# run as root or with sudo available), builds the library and runs the sample
# host program against it.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config binutils ca-certificates
          libgtest-dev libgmock-dev libbenchmark-dev
          rapidjson-dev libpcre2-dev libcurl4-openssl-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target x12tools x12parse

# The templates map of the bundled fixtures, with their folder as an absolute
# location so that x12parse works from any working directory.
data="$(pwd)/tests/data"
data_json=$(printf '%s' "$data" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
map=$(mktemp --suffix=.json)
trap 'rm -f "$map"' EXIT
cat >"$map" <<EOF
{"default":null,"maps":{
  "850:004010":{"type":1,"name":"850_004010.json","location":"$data_json"},
  "856:004010":{"type":1,"name":"856_004010.json","location":"$data_json"}}}
EOF

# Mode 1: the parsed-interchange JSON of the bundled 850 purchase orders.
build/x12parse "$map" 1 "$data/850_sample.x12"
