#!/usr/bin/env bash
# `make test`: every check, stage by stage, then how long each stage took.
#   bash scripts/run-tests.sh BUILD_DIR SANITIZER_BUILD_DIR JOBS
# Stages: the packages (apt, when one is missing), the formatting check, the normal build and
# its tests (gcc, with the package check), then the sanitizer build (clang, ASan and UBSan on
# every library, program and test, and the fuzz targets) and its tests, which include a replay
# of each fuzz target's corpus. Stops at the first stage that fails.
set -uo pipefail

build=${1:?usage: scripts/run-tests.sh BUILD_DIR SANITIZER_BUILD_DIR JOBS}
san_build=${2:?usage: scripts/run-tests.sh BUILD_DIR SANITIZER_BUILD_DIR JOBS}
jobs=${3:-2}
cd "$(dirname "$0")/.."

logs=$(mktemp -d "${TMPDIR:-/tmp}/colvetra-test.XXXXXX")
trap 'rm -rf "$logs"' EXIT
names=()
seconds=()
passed=0
failed=0

summary() {
    echo
    echo "make test: time by stage"
    local total=0 i
    for i in "${!names[@]}"; do
        printf '  %-28s %4d s\n' "${names[$i]}" "${seconds[$i]}"
        total=$((total + seconds[i]))
    done
    printf '  %-28s %4d s\n' "total" "$total"
    # One line for both test runs, in the form any reader of the output understands.
    echo "tests: $passed passed, $failed failed"
}

# stage NAME COMMAND...: runs the command, records its time, stops everything if it fails.
stage() {
    local name=$1 start status
    shift
    echo "== $name"
    start=$(date +%s)
    "$@"
    status=$?
    names+=("$name")
    seconds+=($(($(date +%s) - start)))
    if [ $status -ne 0 ]; then
        echo "make test: stage \"$name\" failed (status $status)"
        summary
        exit $status
    fi
}

# ctest_counted DIR LOG: the tests of one build; their counts go into the closing line.
ctest_counted() {
    local dir=$1 log=$2 status counts
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log")
    if [ -n "$counts" ]; then
        set -- $counts
        failed=$((failed + $1))
        passed=$((passed + $2 - $1))
    fi
    return "$status"
}

format_check() {
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

stage "deps" bash scripts/install-deps.sh test
stage "format check" format_check
stage "configure+build" bash -c "cmake -S . -B '$build' >/dev/null && cmake --build '$build' -j '$jobs'"
stage "tests" ctest_counted "$build" "$logs/tests"
stage "sanitizer configure+build" bash -c "cmake -S . -B '$san_build' -DCOLVETRA_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
    && cmake --build '$san_build' -j '$jobs'"
stage "sanitizer tests" ctest_counted "$san_build" "$logs/sanitizer-tests"
summary
