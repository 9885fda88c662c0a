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
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="$(windows_path "$sdk/bin");$(windows_path "$runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH="$(windows_path "$sdk/plugins")"
# Headless (offscreen) Qt on Windows reads fonts from a folder: the host's DejaVu.
export QT_QPA_FONTDIR=${QT_QPA_FONTDIR:-$(windows_path /usr/share/fonts/truetype/dejavu)}
# Wine keeps the host's QT_ variables from Windows programs (they are the host Qt's); it hands
# them on when they are named WINEQT_.
for name in $(compgen -e); do
    case $name in
    QT_*) export "WINE$name=${!name}" ;;
    esac
done

# One process makes the prefix; the others wait for it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            timeout 300 wineboot -i >/dev/null 2>&1 || true
            timeout 60 wineserver -w || true
        fi
    ) 9>"$root/prefix.lock"
fi

exec wine "$@"
