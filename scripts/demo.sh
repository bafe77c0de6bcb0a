#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine (installs the build packages when
# run as root or with sudo available), builds the library and runs the sample
# host program against it, leaving map.json (the templates map of the bundled
# fixtures) at the root for the README's examples.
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

# The templates map of the bundled fixtures, kept as map.json at the root
# (git ignores it) for the README's examples; its locations are absolute.
scripts/write-map.sh map.json

# Mode 1: the parsed-interchange JSON of the bundled 850 purchase orders.
build/x12parse map.json 1 tests/data/850_sample.x12
