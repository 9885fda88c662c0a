#!/usr/bin/env bash
# The configure of each build tree that is not the plain one, in one place, so that the
# Makefile and scripts/run-tests.sh configure a folder they share the same way:
#   scripts/configure.sh windows BUILD_DIR NSIS_COMPRESSOR [CMAKE_OPTION...]
#   scripts/configure.sh sanitize BUILD_DIR [CMAKE_OPTION...]
# windows: the program, its tests, folder, zip and installer for 64-bit Windows, with Qt for
# Windows from QT_MINGW_SDK (default ../shared/qt6-mingw-w64; scripts/build-qt-mingw-sdk.sh
# makes it) and moc, rcc and uic from the host's Qt. NSIS_COMPRESSOR is makensis's
# SetCompressor arguments: the folder keeps the last one given, so every caller names its own
# ("/SOLID lzma" for the installer that ships, zlib where only speed counts).
# sanitize: clang with ASan and UBSan on everything, and the libFuzzer targets.
# CMAKE_OPTION: more -D options, after these.
set -euo pipefail

usage="usage: scripts/configure.sh windows BUILD_DIR NSIS_COMPRESSOR [CMAKE_OPTION...]
       scripts/configure.sh sanitize BUILD_DIR [CMAKE_OPTION...]"
tree=${1:?$usage}
build=${2:?$usage}
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)

case $tree in
windows)
    compressor=${1:?$usage}
    shift
    sdk=${QT_MINGW_SDK:-$here/../shared/qt6-mingw-w64}
    toolchain=$sdk/lib/cmake/Qt6/qt.toolchain.cmake
    if [ ! -f "$toolchain" ]; then
        echo "configure.sh: no Qt for Windows in $sdk (build it with" \
            "scripts/build-qt-mingw-sdk.sh, or name it with QT_MINGW_SDK=...)" >&2
        exit 1
    fi
    toolchain=$(cd "$(dirname "$toolchain")" && pwd)/qt.toolchain.cmake
    # The host's Qt is Debian's: its CMake packages sit in the multiarch folder.
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    exec cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOLVETRA_BUILD_TESTS=ON \
        -DCOLVETRA_NSIS_COMPRESSOR="$compressor" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" "$@"
    ;;
sanitize)
    exec cmake -S "$here" -B "$build" -DCOLVETRA_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
