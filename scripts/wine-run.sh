#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, as the tests do:
#   scripts/wine-run.sh PREFIX_DIR PROGRAM.exe [ARGUMENT...]
# PREFIX_DIR holds a private Wine prefix and home, made on first use (which takes Wine about
# half a minute, once). Qt's DLLs and plugins come from the SDK (QT_MINGW_SDK, else
# ../shared/qt6-mingw-w64), the compiler's runtime from the cross compiler. Wine's notices
# and anything that would reach the host's desktop (menus, file associations) are off.
set -euo pipefail

root=${1:?usage: scripts/wine-run.sh PREFIX_DIR PROGRAM.exe [ARGUMENT...]}
shift
mkdir -p "$root"
root=$(cd "$root" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
sdk=$(cd "${QT_MINGW_SDK:-$here/../shared/qt6-mingw-w64}" && pwd)

mkdir -p "$root/home"
export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The folder of one of the compiler's runtime DLLs, as the compiler says (it answers with the
# bare name when it has no such file).
runtime_folder() {
    local found
    found=$(x86_64-w64-mingw32-g++-posix -print-file-name="$1")
    if [ ! -f "$found" ]; then
        echo "wine-run.sh: the cross compiler has no $1: install g++-mingw-w64-x86-64-posix" >&2
        exit 1
    fi
    dirname "$(realpath "$found")"
}
compiler_runtime=$(runtime_folder libstdc++-6.dll)
threads_runtime=$(runtime_folder libwinpthread-1.dll)
export WINEPATH="$(windows_path "$sdk/bin");$(windows_path "$compiler_runtime");$(windows_path "$threads_runtime")"
export QT_PLUGIN_PATH="$(windows_path "$sdk/plugins")"
# Headless (offscreen) Qt on Windows reads fonts from a folder: the host's DejaVu, wherever
# fontconfig has it.
if [ -z "${QT_QPA_FONTDIR:-}" ]; then
    font=$(fc-list -f '%{file}\n' 'DejaVu Sans Mono' | head -n 1)
    if [ -z "$font" ]; then
        echo "wine-run.sh: no DejaVu Sans Mono on this machine: install fonts-dejavu-core" >&2
        exit 1
    fi
    QT_QPA_FONTDIR=$(windows_path "$(dirname "$font")")
fi
export QT_QPA_FONTDIR
# Wine keeps the host's QT_ variables from Windows programs (they are the host Qt's); it hands
# them on when they are named WINEQT_.
for name in $(compgen -e); do
    case $name in
    QT_*) export "WINE$name=${!name}" ;;
    esac
done

# One process makes the prefix; the others wait for it. The prefix counts as made once
# wineboot has finished and Wine's server has written it out. A prefix left half made would
# only make every program after it fail in stranger ways, so a failure stops here, says what
# failed, and leaves the prefix to be made again next time.
made="$root/prefix.made"
log="$root/wineboot.log"
# prefix_step SECONDS COMMAND...: one step of making the prefix, its output in the log.
prefix_step() {
    local seconds=$1 status=0
    shift
    timeout "$seconds" "$@" >>"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    if [ "$status" -eq 124 ]; then
        echo "wine-run.sh: \"$*\" for the prefix $WINEPREFIX had not ended after $seconds s" >&2
    else
        echo "wine-run.sh: \"$*\" for the prefix $WINEPREFIX failed (status $status)" >&2
    fi
    echo "wine-run.sh: the prefix is not made; Wine's output is in $log:" >&2
    tail -n 20 "$log" >&2
    return 1
}
if [ ! -f "$made" ]; then
    (
        flock 9
        if [ ! -f "$made" ]; then
            : >"$log"
            prefix_step 300 wineboot -i
            prefix_step 60 wineserver -w
            touch "$made"
        fi
    ) 9>"$root/prefix.lock"
fi

exec wine "$@"
