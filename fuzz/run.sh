#!/usr/bin/env bash
# Runs each fuzz target for a bounded time over a copy of its seed corpus:
#   bash fuzz/run.sh BUILD_DIR SECONDS
# SECONDS is per target. Exits non-zero on a crash or sanitizer report and keeps the input
# that caused it in BUILD_DIR/fuzz-artifacts. The last line says how many fuzz targets passed.
set -uo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}
here=$(cd "$(dirname "$0")" && pwd)

# Each target with the longest input it is given: a configuration file is short; the
# console also gets lines past its 4096-character break; the telnet codec gets
# subnegotiations past 1 KiB.
targets=(record_fuzzer console_fuzzer telnet_fuzzer)
declare -A max_len=([record_fuzzer]=4096 [console_fuzzer]=16384 [telnet_fuzzer]=4096)

if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz: SECONDS must be a whole number above 0, not \"$seconds\"" >&2
    exit 2
fi
for target in "${targets[@]}"; do
    if [ ! -x "$build/fuzz/$target" ]; then
        echo "fuzz: $build/fuzz/$target is not built (configure with -DCOLVETRA_SANITIZE=ON and clang++)" >&2
        exit 2
    fi
done

# The file path target writes a file per input: in memory when the machine offers it.
base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    base=/dev/shm
fi
scratch=$(mktemp -d "$base/colvetra-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

for target in "${targets[@]}"; do
    fuzzer=$build/fuzz/$target
    work=$scratch/$target
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$here/corpus/$target"/* "$work/corpus/"
    seeds=$(ls "$work/corpus" | wc -l)

    echo "fuzz: $target for ${seconds}s over $seeds seeds"
    ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:allocator_may_return_null=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 TMPDIR="$work" \
        "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="${max_len[$target]}" -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
    status=$?

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    corpus=$(ls "$work/corpus" | wc -l)
    if [ $status -ne 0 ] || ls "$work/artifacts" | grep -q .; then
        tail -n 60 "$work/log"
        mkdir -p "$build/fuzz-artifacts"
        cp "$work"/artifacts/* "$build/fuzz-artifacts/" 2>/dev/null
        echo "fuzz: $target failed (status $status); inputs kept in $build/fuzz-artifacts:"
        ls "$build/fuzz-artifacts"
        echo "fuzz: replay one with: $fuzzer $build/fuzz-artifacts/FILE"
        echo "fuzz: once fixed, keep it as a test in fuzz/crashes/$target/ (make test replays it)"
        failed=$((failed + 1))
    else
        echo "fuzz: $target ran ${runs:-?} inputs in ${seconds}s; corpus $seeds -> $corpus"
        passed=$((passed + 1))
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
