#!/usr/bin/env bash
# Installs the library into a temporary prefix and uses it as another
# project would: builds a small program against the installed files through
# pkg-config and through find_package, and one with the source tree added by
# add_subdirectory, and runs them and the installed sample host.
#
#   scripts/install-test.sh [BUILD_FOLDER]
#
# BUILD_FOLDER (default build) is configured when it is not yet, and its
# library and sample host are built. Needs the packages listed in .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=${1:-build}
jobs=$(nproc)

fail() {
  echo "install-test: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The release, from the one place it is kept.
version=$(sed -n 's/^#define X12TOOLS_VERSION_\(MAJOR\|MINOR\|PATCH\) \+\([0-9]\+\).*/\2/p' include/x12tools.h |
          paste -sd.)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "include/x12tools.h gives no release number"
major=${version%%.*}
expected="x12tools $version interface 100"

# Runs a consumer and checks what it printed.
run_consumer() {
  local out
  out=$("$@") || fail "$1 failed"
  [[ "$out" == "$expected" ]] || fail "$1 printed '$out', not '$expected'"
}

# The consumer links the installed library by its SONAME and the loader
# takes it from the prefix. (Listings are read whole before they are
# searched: grep -q leaving a pipe early would fail it under pipefail.)
check_links_installed() {
  local dynamic loaded
  dynamic=$(readelf -d "$1")
  [[ "$dynamic" == *"Shared library: [libx12tools.so.$major]"* ]] || fail "$1 does not need libx12tools.so.$major"
  loaded=$(ldd "$1")
  [[ "$loaded" == *"libx12tools.so.$major => $libdir/"* ]] || fail "$1 does not load the library from $libdir"
}

echo "== install into a temporary prefix =="
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs" --target x12tools x12parse
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix"

pc=$(find "$prefix" -name x12tools.pc)
[[ -n "$pc" ]] || fail "no x12tools.pc installed"
libdir=$(dirname "$(dirname "$pc")")
[[ -f "$libdir/libx12tools.so.$version" ]] || fail "no $libdir/libx12tools.so.$version"
[[ "$(readlink "$libdir/libx12tools.so.$major")" == "libx12tools.so.$version" ]] ||
  fail "libx12tools.so.$major does not lead to libx12tools.so.$version"
[[ "$(readlink "$libdir/libx12tools.so")" == "libx12tools.so.$major" ]] ||
  fail "libx12tools.so does not lead to libx12tools.so.$major"
library_dynamic=$(readelf -d "$libdir/libx12tools.so.$version")
[[ "$library_dynamic" == *"Library soname: [libx12tools.so.$major]"* ]] || fail "the library's SONAME is not libx12tools.so.$major"
[[ -f "$prefix/include/x12tools.h" ]] || fail "no include/x12tools.h installed"

echo "== pkg-config =="
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[[ "$(pkg-config --modversion x12tools)" == "$version" ]] || fail "x12tools.pc gives another release"
mkdir "$work/pkg-config"
make -C "$work/pkg-config" -f "$src/tests/install/pkg-config/Makefile"
unset PKG_CONFIG_PATH
# pkg-config gives no run path: the loader is told where the prefix is.
LD_LIBRARY_PATH="$libdir" check_links_installed "$work/pkg-config/consumer"
LD_LIBRARY_PATH="$libdir" run_consumer "$work/pkg-config/consumer"

echo "== find_package =="
cmake -S tests/install/find-package -B "$work/find-package" -DCMAKE_PREFIX_PATH="$prefix" \
      -DX12TOOLS_WANTED_VERSION="$version"
cmake --build "$work/find-package"
check_links_installed "$work/find-package/consumer"
run_consumer "$work/find-package/consumer"
# Another major number is another SONAME: the package must refuse it.
if cmake -S tests/install/find-package -B "$work/find-package-next" -DCMAKE_PREFIX_PATH="$prefix" \
         -DX12TOOLS_WANTED_VERSION="$((major + 1)).0" >"$work/next.log" 2>&1; then
  fail "find_package accepted release $((major + 1)).0 for $version"
fi
grep -q "compatible with requested version" "$work/next.log" || {
  cat "$work/next.log" >&2
  fail "find_package of release $((major + 1)).0 failed for another reason"
}

echo "== installed sample host =="
# Nothing lies next to the installed program: it finds the library by its
# SONAME through its run path.
data_json=$(printf '%s' "$src/tests/data" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
cat >"$work/map.json" <<MAP
{"default":null,"maps":{"850:004010":{"type":1,"name":"850_004010.json","location":"$data_json"}}}
MAP
env -u LD_LIBRARY_PATH "$prefix/bin/x12parse" "$work/map.json" 1 tests/data/850_sample.x12 >"$work/850.json" ||
  fail "the installed x12parse failed"
cmp "$work/850.json" <(cat tests/data/850_sample.parsed.json; echo) ||
  fail "the installed x12parse printed other JSON than tests/data/850_sample.parsed.json"

echo "== add_subdirectory =="
cmake -S tests/install/subdirectory -B "$work/subdirectory" -DX12TOOLS_SOURCE_DIR="$src"
cmake --build "$work/subdirectory" -j "$jobs" --target consumer
run_consumer "$work/subdirectory/consumer"

echo "install-test: all good"
