#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine (installs the build packages when
# run as root or with sudo available), builds the library and runs the sample
# host program against it, leaving map.json (the templates map of the bundled
# fixtures) at the root for the README's examples.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh g++ cmake make pkg-config binutils ca-certificates \
  libgtest-dev libgmock-dev libbenchmark-dev \
  rapidjson-dev libpcre2-dev libcurl4-openssl-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target x12tools x12parse

# The templates map of the bundled fixtures, kept as map.json at the root
# (git ignores it) for the README's examples; its locations are absolute.
scripts/write-map.sh map.json

# Mode 1: the parsed-interchange JSON of the bundled 850 purchase orders.
build/x12parse map.json 1 tests/data/850_sample.x12
