#!/usr/bin/env bash
# Installs, with apt-get, whatever the machine lacks: "run" for building and running the
# program, "test" (the default) for that plus every test, tool and check, "windows" for
# building the Windows program and its installer (and trying them under Wine), "bench" for the
# tests' set plus the serial terminals the start-up figure is set against.
# Safe to run again: it asks apt only when a package is missing.
set -euo pipefail

# Building and running the program.
run_packages=(
    build-essential cmake make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
    qt6-qpa-plugins fonts-dejavu-core fonts-dejavu-extra
    qt6-translations-l10n
)
# The tests, the sanitizer build and fuzzer, the formatting check, the benchmark, the package
# and its checks.
test_packages=(
    xvfb x11-utils xdotool dbus-daemon libxcb1-dev
    clang libclang-rt-14-dev clang-format
    dpkg-dev file desktop-file-utils appstream
    lintian shared-mime-info
    ser2net openssl
    poppler-utils
)

# The Windows program: the cross compiler (POSIX threads, as Qt 6 needs), Wine to try it,
# NSIS for the installer, ImageMagick for the icon. Qt for Windows itself is a separate SDK
# (QT_MINGW_SDK in the Makefile; scripts/build-qt-mingw-sdk.sh makes it).
windows_packages=(
    g++-mingw-w64-x86-64-posix wine wine64 nsis imagemagick
)

# Two other serial terminals, launched beside Colvetra by `make bench` for its start-up ratio.
bench_packages=(
    cutecom gtkterm
)

packages=("${run_packages[@]}")
case "${1:-test}" in
test) packages+=("${test_packages[@]}") ;;
windows) packages+=("${windows_packages[@]}") ;;
bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
