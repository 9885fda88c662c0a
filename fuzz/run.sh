#!/usr/bin/env bash
# Runs the record fuzzer for a bounded time over a copy of the seed corpus:
#   bash fuzz/run.sh BUILD_DIR SECONDS
# Exits non-zero on a crash or sanitizer report and keeps the input that caused it in
# BUILD_DIR/fuzz-artifacts. The last line says how many fuzz targets passed.
set -uo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$build/fuzz/record_fuzzer

if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz: SECONDS must be a whole number above 0, not \"$seconds\"" >&2
    exit 2
fi
if [ ! -x "$fuzzer" ]; then
    echo "fuzz: $fuzzer is not built (configure with -DCOLVETRA_FUZZ=ON and clang++)" >&2
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/colvetra-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus" "$scratch/artifacts"
cp "$here"/corpus/* "$scratch/corpus/"
seeds=$(ls "$scratch/corpus" | wc -l)

echo "fuzz: record_fuzzer for ${seconds}s over $seeds seeds"
ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" \
    >"$scratch/log" 2>&1
status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
corpus=$(ls "$scratch/corpus" | wc -l)
if [ $status -ne 0 ] || ls "$scratch/artifacts" | grep -q .; then
    tail -n 60 "$scratch/log"
    mkdir -p "$build/fuzz-artifacts"
    cp "$scratch"/artifacts/* "$build/fuzz-artifacts/" 2>/dev/null
    echo "fuzz: record_fuzzer failed (status $status); inputs kept in $build/fuzz-artifacts:"
    ls "$build/fuzz-artifacts"
    echo "fuzz: replay one with: $fuzzer $build/fuzz-artifacts/FILE"
    echo "fuzz: 0 passed, 1 failed"
    exit 1
fi
echo "fuzz: record_fuzzer ran ${runs:-?} inputs in ${seconds}s; corpus $seeds -> $corpus"
echo "fuzz: 1 passed, 0 failed"
