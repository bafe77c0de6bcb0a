#!/usr/bin/env bash
# Builds the library, the sample host and the tests for another architecture
# with Debian's cross compiler, runs every test under qemu-user, then runs the
# sample host over the test data on both machines and compares what the two
# print, byte for byte (this machine's build is the reference).
#
#   scripts/cross-test.sh ARCH [CTEST_ARGUMENTS...]
#
# ARCH is s390x (big-endian, 64-bit), aarch64 (little-endian, no SSE2),
# armhf (32-bit ARM, hard float) or i386 (32-bit x86, no SSE2). Further
# arguments go to ctest, such as -E to leave out tests that qemu-user cannot
# run (.ci/run names them). The build goes to build-cross-ARCH/, the
# target's libraries to build-cross-ARCH/sysroot/; this machine's own build,
# the reference, to build/.
#
# Installs what it needs with apt-get (through sudo when not root): the cross
# compiler, qemu-user, and the foreign architecture in dpkg's list. The
# target's libraries are not installed with apt-get install: on a Debian 12
# machine whose own libraries come from the security updates, multiarch wants
# the same versions for both architectures, which the updates do not always
# build. They are fetched with apt-get download and unpacked into the sysroot
# instead, the dependencies resolved by apt-cache.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)

usage() {
  echo "usage: scripts/cross-test.sh s390x|aarch64|armhf|i386 [CTEST_ARGUMENTS...]" >&2
  exit 2
}
(($# >= 1)) || usage
arch=$1
shift
# Per target: Debian's name, the cross compiler's prefix, the folder of its
# libraries (which for i386 is not named after the compiler), CMake's name
# of the processor, the emulator, and what readelf calls its machine.
case "$arch" in
  s390x) debian_arch=s390x triple=s390x-linux-gnu multiarch=$triple processor=s390x qemu=s390x machine="IBM S/390" ;;
  aarch64) debian_arch=arm64 triple=aarch64-linux-gnu multiarch=$triple processor=aarch64 qemu=aarch64 machine="AArch64" ;;
  armhf) debian_arch=armhf triple=arm-linux-gnueabihf multiarch=$triple processor=arm qemu=arm machine="ARM" ;;
  i386) debian_arch=i386 triple=i686-linux-gnu multiarch=i386-linux-gnu processor=i686 qemu=i386 machine="Intel 80386" ;;
  *) usage ;;
esac
jobs=$(nproc)
build="$src/build-cross-$arch"
sysroot="$build/sysroot"

echo "== $arch: packages =="
scripts/install-packages.sh g++ cmake make pkg-config binutils ca-certificates \
  libgtest-dev libgmock-dev rapidjson-dev libpcre2-dev libcurl4-openssl-dev \
  "g++-$triple" qemu-user
# apt-cache and apt-get download below need the target's package lists.
if ! dpkg --print-foreign-architectures | grep -qx "$debian_arch"; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo dpkg --add-architecture "$debian_arch"
  $sudo apt-get update
fi

# What the build and the tests link against, and what runs them under qemu
# (the C++ runtime and the C library, whose loader qemu starts). The headers
# of rapidjson are the same on every architecture.
roots=("libgtest-dev:$debian_arch" "libgmock-dev:$debian_arch" "libpcre2-dev:$debian_arch"
       "libcurl4-openssl-dev:$debian_arch" "libstdc++6:$debian_arch" "libc6:$debian_arch" rapidjson-dev)
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances "${roots[@]}" | grep -v '^[ <]' | sort -u)
# Of the closure: the target's packages, and those of every architecture
# (Architecture: all). A package without a suffix is this machine's own or
# one of all; a virtual one is left out above.
selected=$(grep ":$debian_arch\$" <<<"$closure" || true)
plain=$(grep -v ':' <<<"$closure" || true)
if [[ -n "$plain" ]]; then
  # shellcheck disable=SC2086
  selected+=$'\n'$(apt-cache show --no-all-versions $plain |
                     awk '/^Package:/ { name = $2 } /^Architecture: all$/ { print name }')
fi
selected=$(sort -u <<<"$selected" | sed '/^$/d')

echo "== $arch: sysroot =="
mkdir -p "$build"
if [[ ! -f "$sysroot/.packages" || "$(cat "$sysroot/.packages")" != "$selected" ]]; then
  rm -rf "$sysroot" "$build/debs"
  mkdir -p "$sysroot" "$build/debs"
  # shellcheck disable=SC2086
  (cd "$build/debs" && apt-get download $selected)
  for deb in "$build/debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  printf '%s' "$selected" >"$sysroot/.packages"
fi
# A merged-/usr system (Debian 13) ships its files under /usr only; the
# links from /lib and the like come from base-files, which is not unpacked
# here. The programs name their loader as /lib/..., so give the
# sysroot the links that it lacks. Debian 12's packages ship /lib
# themselves, and those folders stay as they are.
for dir in bin sbin lib lib32 lib64 libx32; do
  if [[ -d "$sysroot/usr/$dir" && ! -e "$sysroot/$dir" ]]; then ln -s "usr/$dir" "$sysroot/$dir"; fi
done
echo "$(wc -l <<<"$selected") packages in $sysroot"

# The compiler is given the sysroot, so that its folders are searched
# after the cross compiler's own (which hold the C library it builds with)
# and never named with -I, which would put the sysroot's C headers first.
# Under qemu every library, the loader included, comes from the sysroot
# (-L), so the program runs on one C library.
libdirs="$sysroot/usr/lib/$multiarch:$sysroot/lib/$multiarch"
toolchain="$build/toolchain.cmake"
cat >"$toolchain" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $processor)
set(CMAKE_C_COMPILER $triple-gcc)
set(CMAKE_CXX_COMPILER $triple-g++)
set(CMAKE_LIBRARY_ARCHITECTURE $multiarch)
set(CMAKE_SYSROOT "$sysroot")
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "$sysroot/usr/lib/$multiarch/pkgconfig:$sysroot/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "$sysroot")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,$libdirs")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,$libdirs")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-$qemu -L "$sysroot")
TOOLCHAIN

echo "== $arch: build =="
# CMake reads a toolchain file only when it configures a folder the first
# time: a folder configured otherwise would build for this machine, and its
# tests would pass without an emulator. So the tree is kept only when its
# cache names this toolchain file and its compiler check, done when the
# tree was first configured, found this target's compiler; a tree
# configured without the file, or whose configuring was cut short before
# that check, starts afresh.
tree="$build/tree"
reusable() {
  # The cache keeps the file with the type it was last given, or none.
  [[ "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$tree/CMakeCache.txt" 2>/dev/null)" == "$toolchain" ]] &&
    grep -qE "^set\(CMAKE_CXX_COMPILER \"([^\"]*/)?$triple-g\+\+\"\)\$" "$tree"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null
}
if [[ -e "$tree" ]] && ! reusable; then
  echo "$tree was not configured for $arch with $toolchain: configuring it afresh"
  rm -rf "$tree"
fi
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DX12TOOLS_BUILD_BENCH=OFF
cmake --build "$tree" -j "$jobs"
if ! readelf -h "$tree/libx12tools.so" | grep -q "Machine: *$machine\$"; then
  echo "cross-test: $tree is not built for $arch" >&2
  exit 1
fi

echo "== $arch: tests under qemu-$qemu =="
ctest --test-dir "$tree" --output-on-failure -j "$jobs" "$@"

echo "== $arch: the sample host's outputs against this machine's =="
if [[ ! -x build/x12parse || ! -e build/libx12tools.so ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j "$jobs" --target x12tools x12parse
fi
rm -rf "$build/outputs"
tests/cross/outputs.sh "$build/outputs/native" build/x12parse
tests/cross/outputs.sh "$build/outputs/$arch" "$tree/x12parse" "qemu-$qemu" -L "$sysroot"
if ! diff -r "$build/outputs/native" "$build/outputs/$arch"; then
  echo "cross-test: the $arch build prints otherwise than this machine's" >&2
  exit 1
fi
echo "$(find "$build/outputs/native" -type f | wc -l) outputs equal on $arch and $(uname -m)"
