#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) when needed and runs one of them for as long as asked:
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh list
#
# TARGET is parse_fuzzer, set_map_fuzzer, config_fuzzer, format_set_fuzzer or
# build_merge_fuzzer.
# Installs what it needs where it is missing, with apt-get (through sudo
# when not root): clang with libFuzzer, the sanitizer runtimes and
# llvm-symbolizer of its release (libclang-rt-N-dev, llvm-N), and the
# libraries the build reads.
# Everything it writes stays under build-fuzz/ (ignored by git): the corpus
# it grows (build-fuzz/corpus/TARGET, kept between runs), the seeds made from
# tests/data, the crash files (build-fuzz/artifacts/TARGET/) and, with
# -jobs/-workers, the workers' logs (build-fuzz/logs/TARGET/). Extra options
# go to libFuzzer, e.g. a long run on four cores:
#
#   scripts/fuzz.sh parse_fuzzer 1800 -jobs=4 -workers=4
#
# (With -jobs each job stops after SECONDS; the run ends when all have.)
# A crash file replays with: build-fuzz/fuzz/TARGET FILE
# Exits non-zero when the harness found a fault.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
targets=(parse_fuzzer set_map_fuzzer config_fuzzer format_set_fuzzer build_merge_fuzzer)

usage() {
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]   (TARGET: ${targets[*]})" >&2
    exit 2
}
if [[ "${1:-}" == list ]]; then
    printf '%s\n' "${targets[@]}"
    exit 0
fi
[[ $# -ge 2 ]] || usage
target="$1"
seconds="$2"
shift 2
[[ " ${targets[*]} " == *" $target "* ]] || usage
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

# Runs started side by side take turns to install and build.
mkdir -p "$build"
(
    flock 9
    "$root/scripts/install-packages.sh" clang cmake make pkg-config ca-certificates \
        rapidjson-dev libpcre2-dev libcurl4-openssl-dev
    # The runtimes and symbolizer of the clang release this Debian release
    # gives: 14 on Debian 12, 19 on Debian 13.
    release="$(clang -dumpversion)"
    "$root/scripts/install-packages.sh" "libclang-rt-${release%%.*}-dev" "llvm-${release%%.*}"
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DX12TOOLS_FUZZ=ON >/dev/null
    fi
    if ! cmake --build "$build" -j "$(nproc)" --target "$target" >"$build/build-$target.log" 2>&1; then
        cat "$build/build-$target.log" >&2
        exit 1
    fi
) 9>"$build/.build.lock"

# Seeds, made afresh from tests/data each run.
data="$root/tests/data"
seeds="$build/seeds/$target"
rm -rf "$seeds"
mkdir -p "$seeds"
case "$target" in
    parse_fuzzer)
        dict="$root/fuzz/x12.dict"
        max_len=16384
        # The first byte picks the mode (bits 0-1), a split (bit 2) and a
        # merge between the split's steps (bit 3); in modes 2 and 3 a second
        # byte picks the validation settings (00: none; 0c: SNIP level 4, at
        # most 1 error; 4b: SNIP level 3, at most 1 error, a 997); a split
        # rule follows (see rule below).
        rule() {  # SEGMENT:DEPTH[:LOOP] as the rule's bytes in hex
            local segment depth loop given=0
            IFS=: read -r segment depth loop <<<"$1"
            [[ "$1" == *:*:* ]] && given=1
            printf '%02x%02x' $((depth & 255)) $((${#segment} | ${#loop} << 3 | given << 6))
            printf '%s%s' "$segment" "$loop" | od -An -tx1 | tr -d ' \n'
        }
        prefixes=(00 0200 020c 0300 034b)
        for r in ST:0 N1:1 N1:1:N1 N1:3 HL:1 HL:2 HL:3:HL PO1:1 PID:2 REF:0 N1:1:XX ST:5 HL:2:HL SE:0 N3:1 \
            :0 HL:-1 HL:2:; do
            prefixes+=("04$(rule "$r")")
        done
        prefixes+=("0c$(rule ST:0)" "0c$(rule HL:2:HL)" "0600$(rule ST:0)" "0e0c$(rule N1:1:N1)" "074b$(rule HL:2)")
        for sample in "$data"/*.x12; do
            name="$(basename "$sample" .x12)"
            for prefix in "${prefixes[@]}"; do
                { printf "$(sed 's/../\\x&/g' <<<"$prefix")"; cat "$sample"; } >"$seeds/$name-$prefix"
            done
        done
        ;;
    set_map_fuzzer)
        dict="$root/fuzz/json.dict"
        max_len=4096
        cp "$data/templates.json" "$seeds/"
        printf '{"maps":{"850:004010":null,"856:004010":{"type":2,"name":"x","location":"y"}},"default":""}' \
            >"$seeds/entries"
        ;;
    config_fuzzer)
        dict="$root/fuzz/json.dict"
        max_len=4096
        cp "$data/call_config.json" "$seeds/"
        printf '{}' >"$seeds/empty"
        printf '{"SPLIT":null,"Validate":{"Snip_Level":9,"max_errors":-5},"other":[1,{"a":null}]}' >"$seeds/keys"
        printf '{"validate":{"snip_level":3,"max_errors":1,"regex":"^[A-Z0-9 ]*$"},"ack":{"gen997":true,"ak901_p":true}}' \
            >"$seeds/limits"
        printf '{"split":{"segment_id":"HL","segment_depth":1},"validate":{"snip_level":1,"date_format":"MMddyyyy"}}' \
            >"$seeds/split"
        ;;
    format_set_fuzzer)
        dict="$root/fuzz/json.dict"
        max_len=65536
        cp "$data"/[0-9]*_[0-9]*.json "$seeds/"
        ;;
    build_merge_fuzzer)
        dict="$root/fuzz/json.dict"
        max_len=16384
        cp "$data"/*.parsed.json "$seeds/"
        ;;
esac

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
logs="$build/logs/$target"
mkdir -p "$corpus" "$artifacts" "$logs"
cd "$logs"  # libFuzzer writes the logs of -jobs into the working directory

# Symbolized reports, by the symbolizer of the clang that built the harness:
# the one beside it in its release's folder (/usr/lib/llvm-N/bin).
compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
symbolizer="$(dirname "$(readlink -f "$(command -v "$compiler")")")/llvm-symbolizer"
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" && -x "$symbolizer" ]]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -max_len="$max_len" -dict="$dict" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$corpus" "$seeds"
