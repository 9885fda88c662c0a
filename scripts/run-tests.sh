#!/usr/bin/env bash
# `make test`: every check, stage by stage, then how long each stage took.
#   bash scripts/run-tests.sh BUILD_DIR SANITIZER_BUILD_DIR JOBS
# Stages: the packages (apt, when one is missing), the formatting check, the normal build, the
# Windows build (MinGW, with its zip and installer), the normal build's tests (gcc, with the
# package check, and the Windows programs under Wine against the simulator), the Windows
# build's own tests under Wine, then the sanitizer build (clang, ASan and UBSan on every
# library, program and test, and the fuzz targets) and its tests, which include a replay of
# each fuzz target's corpus. Stops at the first stage that fails.
# The Windows part needs Qt for Windows (QT_MINGW_SDK, default ../shared/qt6-mingw-w64; see
# scripts/build-qt-mingw-sdk.sh); without it that part is skipped and said so, unless
# COLVETRA_REQUIRE_WINDOWS is set (CI sets it), when its absence fails the run.
set -uo pipefail

build=${1:?usage: scripts/run-tests.sh BUILD_DIR SANITIZER_BUILD_DIR JOBS}
san_build=${2:?usage: scripts/run-tests.sh BUILD_DIR SANITIZER_BUILD_DIR JOBS}
jobs=${3:-2}
cd "$(dirname "$0")/.."

win_build=${WIN_BUILD:-build-win}
win_sdk=${QT_MINGW_SDK:-../shared/qt6-mingw-w64}
windows_skipped=""
if [ -f "$win_sdk/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    win_sdk=$(cd "$win_sdk" && pwd)
    export QT_MINGW_SDK=$win_sdk
    mkdir -p "$win_build"
    win_build=$(cd "$win_build" && pwd)
else
    windows_skipped="make test: the Windows part was skipped: no Qt for Windows in $win_sdk \
(build it with scripts/build-qt-mingw-sdk.sh, or name it with QT_MINGW_SDK=...)"
    if [ -n "${COLVETRA_REQUIRE_WINDOWS:-}" ]; then
        echo "$windows_skipped; this run requires it (COLVETRA_REQUIRE_WINDOWS)." >&2
        exit 1
    fi
fi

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
    if [ -n "$windows_skipped" ]; then
        echo "$windows_skipped"
    fi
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

# The Windows build: the programs, the folder, the zip and the installer, and the tests that
# run under Wine. The installer is packed with zlib, in seconds: the tests only install and
# uninstall it (make windows packs the one that ships with LZMA).
windows_build() {
    bash scripts/configure.sh windows "$win_build" zlib >/dev/null &&
        cmake --build "$win_build" -j "$jobs" &&
        cmake --build "$win_build" -j "$jobs" --target windows-zip windows-installer
}

if [ -z "$windows_skipped" ]; then
    stage "deps" bash -c "bash scripts/install-deps.sh test && bash scripts/install-deps.sh windows"
else
    stage "deps" bash scripts/install-deps.sh test
fi
stage "format check" format_check
windows_option=""
[ -z "$windows_skipped" ] && windows_option=$win_build
stage "configure+build" bash -c "cmake -S . -B '$build' -DCOLVETRA_WINDOWS_BUILD='$windows_option' \
    >/dev/null && cmake --build '$build' -j '$jobs'"
if [ -z "$windows_skipped" ]; then
    stage "windows configure+build" windows_build
fi
stage "tests" ctest_counted "$build" "$logs/tests"
if [ -z "$windows_skipped" ]; then
    stage "windows tests (Wine)" ctest_counted "$win_build" "$logs/windows-tests"
fi
stage "sanitizer configure+build" bash -c "bash scripts/configure.sh sanitize '$san_build' \
    >/dev/null && cmake --build '$san_build' -j '$jobs'"
stage "sanitizer tests" ctest_counted "$san_build" "$logs/sanitizer-tests"
summary
