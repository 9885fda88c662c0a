#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks that it is one a repeater operator
# can install: no lintian error, valid desktop entry, MIME type and AppStream metadata, a
# manual page, the files where the desktop looks for them, dependencies computed from the
# program, a program that starts from the unpacked package and stays up, commands that run
# without a display, and an install apt would make. Nothing is installed on the machine: the
# package is unpacked into a scratch folder, and apt simulates against a private copy of the
# package database without colvetra in it, so a machine with colvetra installed passes too.
#
# Usage: package_check.sh BUILD_DIR VERSION [MIME_PROBE TEST_DATA_DIR]
#   MIME_PROBE prints the MIME type Qt gives each file; TEST_DATA_DIR holds default.bk.

# pass never fails, so "test && pass || fail" reads as if-then-else here.
# shellcheck disable=SC2015
set -uo pipefail

build_dir=${1:?build folder}
version=${2:?package version}
mime_probe=${3:-}
test_data=${4:-}
# The package database apt's simulation starts from (less any colvetra in it).
dpkg_status=${COLVETRA_DPKG_STATUS:-/var/lib/dpkg/status}
hold_seconds=${COLVETRA_CHECK_SECONDS:-3}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/colvetra-package-check.XXXXXX")
app_pid=""
xvfb_pid=""
cleanup() {
    for pid in $app_pid $xvfb_pid; do
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
die() {
    echo "FAIL: $*" >&2
    echo "package check: stopped after a failure it cannot continue from" >&2
    exit 1
}
pass() { echo "ok: $*"; }
note() { echo "note: $*"; }

need() { # tool, Debian package that has it
    command -v "$1" >/dev/null 2>&1 || die "'$1' is missing; install the Debian package '$2' (scripts/install-deps.sh does)"
}
need cpack cmake
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need file file
need lintian lintian
need update-mime-database shared-mime-info
need man man-db

[ -f "$build_dir/CPackConfig.cmake" ] || die "no CPackConfig.cmake in '$build_dir': configure the project there first"

# --- Build the package into the scratch folder, leaving the build folder's own package alone.
arch=$(dpkg --print-architecture)
deb_name="colvetra_${version}_${arch}.deb"
echo "== cpack -G DEB"
if ! (cd "$build_dir" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    die "cpack could not build the package (log above)"
fi
deb="$scratch/package/$deb_name"
if [ ! -f "$deb" ]; then
    cat "$scratch/cpack.log" >&2
    ls -la "$scratch/package" >&2
    die "cpack did not produce '$deb_name' (files it produced are listed above)"
fi
pass "built $deb_name ($(stat -c %s "$deb") bytes)"

# --- Control fields.
echo "== dpkg-deb -I"
dpkg-deb -I "$deb" || die "dpkg-deb cannot read the package's control data"
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() { # name, expected value
    local got
    got=$(field "$1")
    if [ "$got" = "$2" ]; then pass "$1: $got"; else fail "$1 is '$got', expected '$2'"; fi
}
expect_field Package colvetra
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section hamradio
[ -n "$(field Maintainer)" ] && pass "Maintainer: $(field Maintainer)" || fail "the package names no maintainer"
[ -n "$(field Description)" ] && pass "Description present" || fail "the package has no description"

depends=$(field Depends)
echo "Depends: $depends"
# Each name must appear as a whole package name in Depends (dpkg-shlibdeps found it).
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6serialport6; do
    if printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$lib"; then
        pass "Depends names $lib"
    else
        fail "Depends lacks $lib: dpkg-shlibdeps did not compute the program's libraries"
    fi
done
# Development packages would drag a compiler onto the user's machine.
if printf '%s\n' "$depends" | grep -q -- '-dev'; then
    fail "Depends names a development package: $depends"
fi

# --- Contents: everything under /usr, in the places the desktop looks.
echo "== dpkg-deb -c"
dpkg-deb -c "$deb" >"$scratch/contents" || die "dpkg-deb cannot list the package's files"
cat "$scratch/contents"
awk '{print $NF}' "$scratch/contents" | sed 's|^\./|/|' >"$scratch/paths"
expected=(
    /usr/bin/colvetra
    /usr/share/applications/colvetra.desktop
    /usr/share/metainfo/colvetra.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/colvetra.svg
    /usr/share/mime/packages/colvetra.xml
    /usr/share/man/man1/colvetra.1.gz
    /usr/share/doc/colvetra/copyright
    /usr/share/doc/colvetra/changelog.gz
)
sizes=(16 32 48 64 128 256)
for s in "${sizes[@]}"; do
    expected+=("/usr/share/icons/hicolor/${s}x${s}/apps/colvetra.png")
done
for p in "${expected[@]}"; do
    if grep -qx -- "$p" "$scratch/paths"; then pass "package holds $p"; else fail "package lacks $p"; fi
done
stray=$(grep -v -e '^/$' -e '^/usr/$' -e '^/usr/bin/' -e '^/usr/share/' -e '^/usr/bin$' -e '^/usr/share$' "$scratch/paths" || true)
[ -z "$stray" ] && pass "no file outside /usr/bin and /usr/share" || fail "files outside /usr/bin and /usr/share: $stray"
bin_mode=$(awk '$NF == "./usr/bin/colvetra" {print $1}' "$scratch/contents")
[ "${bin_mode:3:1}" = "x" ] && pass "program is executable ($bin_mode)" || fail "program mode is '$bin_mode', not executable"

# --- Unpack into a scratch root, as dpkg would install it, without touching the machine.
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || die "dpkg-deb cannot unpack the package"
pass "unpacked into a scratch root"

echo "== desktop-file-validate"
desktop="$root/usr/share/applications/colvetra.desktop"
if [ -f "$desktop" ]; then
    out=$(desktop-file-validate "$desktop" 2>&1)
    rc=$?
    [ -n "$out" ] && echo "$out"
    # Hints are advice; errors and warnings are faults in the entry.
    if [ $rc -ne 0 ] || printf '%s\n' "$out" | grep -qE ': (error|warning):'; then
        fail "desktop-file-validate rejects the desktop entry (messages above)"
    else
        pass "desktop entry is valid"
    fi
    for key in "Exec=colvetra %f" "Icon=colvetra" "Terminal=false" "Type=Application" \
        "MimeType=application/x-colvetra-config;"; do
        grep -qx -- "$key" "$desktop" && pass "desktop entry has $key" || fail "desktop entry lacks '$key'"
    done
    grep -qE '^Categories=.*HamRadio;' "$desktop" && pass "desktop entry is in HamRadio" ||
        fail "desktop entry's Categories lack HamRadio"
else
    fail "no desktop entry to validate"
fi

echo "== appstreamcli validate-tree --no-net"
metainfo="$root/usr/share/metainfo/colvetra.metainfo.xml"
if [ -f "$metainfo" ]; then
    # The tree check also looks for the desktop entry the metadata launches.
    out=$(appstreamcli validate-tree --no-net "$root" 2>&1)
    rc=$?
    echo "$out"
    # appstreamcli exits with 3 for warnings as well as errors; only errors are fatal here.
    if printf '%s\n' "$out" | grep -qE '^[[:space:]]*E:'; then
        fail "appstreamcli finds errors in the metadata (lines starting E: above)"
    elif [ $rc -ne 0 ] && [ $rc -ne 3 ]; then
        fail "appstreamcli could not validate the metadata (exit status $rc)"
    else
        pass "metadata has no errors (warnings, if any, above)"
    fi
    grep -q '<launchable type="desktop-id">colvetra.desktop</launchable>' "$metainfo" &&
        pass "metadata launches colvetra.desktop" || fail "metadata's launchable is not colvetra.desktop"
    grep -q '<release version="'"$version"'"' "$metainfo" &&
        pass "metadata lists release $version" || fail "metadata has no release $version"
else
    fail "no metadata to validate"
fi

echo "== manual page"
manpage="$root/usr/share/man/man1/colvetra.1.gz"
if [ -f "$manpage" ]; then
    # man's warnings are the page's faults (what lintian reports as groff messages).
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manpage" 2>&1 >"$scratch/man.txt")
    if [ -n "$warnings" ]; then
        echo "$warnings"
        fail "man warns about the manual page (above)"
    else
        pass "the manual page formats without warnings ($(wc -l <"$scratch/man.txt") lines)"
    fi
    for command in ports read write show diff console --help --version --json --log; do
        grep -qw -- "$command" "$scratch/man.txt" &&
            pass "the manual page covers $command" || fail "the manual page does not mention $command"
    done
else
    fail "no manual page to check"
fi

echo "== copyright and changelog"
copyright="$root/usr/share/doc/colvetra/copyright"
if [ -f "$copyright" ]; then
    head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
        pass "copyright file is in Debian's machine-readable format" || fail "copyright file lacks its Format line"
    grep -q '^License: ' "$copyright" && pass "copyright file names the licence: $(sed -n 's/^License: //p' "$copyright" | head -n1)" ||
        fail "copyright file names no licence"
fi
changelog="$root/usr/share/doc/colvetra/changelog.gz"
if [ -f "$changelog" ]; then
    zcat "$changelog" | head -n1 | grep -q "^colvetra ($version) " &&
        pass "changelog starts with version $version" || fail "changelog does not start with colvetra ($version)"
fi

echo "== MIME type"
mime_xml="$root/usr/share/mime/packages/colvetra.xml"
if [ ! -f "$mime_xml" ]; then
    fail "no MIME type to check"
elif [ -z "$mime_probe" ] || [ -z "$test_data" ]; then
    note "skipped the MIME detection: no probe program or test data given"
else
    # A private database made from the system's types and the package's, as the package's
    # installation makes it (shared-mime-info's trigger runs update-mime-database).
    mime_root="$scratch/mime-root"
    mkdir -p "$mime_root/mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$mime_root/mime/packages/" 2>/dev/null ||
        note "the system has no freedesktop.org.xml; the private database holds colvetra's type alone"
    cp "$mime_xml" "$mime_root/mime/packages/colvetra.xml"
    # Told where the database is looked for, so it notes nothing when all is well.
    if ! XDG_DATA_DIRS="$mime_root" update-mime-database "$mime_root/mime" >"$scratch/mime.log" 2>&1 ||
        [ -s "$scratch/mime.log" ]; then
        cat "$scratch/mime.log"
        fail "update-mime-database rejects or warns about the MIME type (above)"
    else
        pass "update-mime-database takes the MIME type"
    fi
    samples="$scratch/mime-samples"
    mkdir -p "$samples"
    cp "$test_data/default.bk" "$samples/config.bk"
    cp "$test_data/other.bk" "$samples/no-extension"
    printf 'backup of something else\n' >"$samples/foreign.bk"
    head -c 300 /dev/urandom >"$samples/binary.bk"
    probe_mime() { # file
        XDG_DATA_DIRS="$mime_root" XDG_DATA_HOME="$scratch/mime-none" "$mime_probe" "$1" 2>/dev/null
    }
    expect_mime() { # file, what it is, expected type or "not ours"
        local got
        got=$(probe_mime "$samples/$1")
        if [ "$3" = "not ours" ]; then
            [ "$got" != application/x-colvetra-config ] && pass "$2 is not claimed ($got)" ||
                fail "$2 is taken for a Colvetra configuration"
        else
            [ "$got" = "$3" ] && pass "$2 is $got" || fail "$2 is '$got', expected $3"
        fi
    }
    expect_mime config.bk "a configuration saved by Colvetra" application/x-colvetra-config
    expect_mime no-extension "a configuration without the .bk name" application/x-colvetra-config
    expect_mime foreign.bk "another program's text .bk" "not ours"
    expect_mime binary.bk "another program's binary .bk" "not ours"
fi

echo "== lintian"
# The package as the archive would see it; errors fail the check, warnings are shown.
lintian_out=$(lintian --display-info "$deb" 2>&1)
lintian_rc=$?
echo "$lintian_out"
lintian_errors=$(printf '%s\n' "$lintian_out" | grep -c '^E: ' || true)
lintian_warnings=$(printf '%s\n' "$lintian_out" | grep -c '^W: ' || true)
if [ "$lintian_errors" -gt 0 ]; then
    fail "lintian reports $lintian_errors error(s) (lines starting E: above)"
elif [ $lintian_rc -ne 0 ]; then
    fail "lintian could not check the package (exit status $lintian_rc, output above)"
else
    pass "lintian reports no error ($lintian_warnings warning(s))"
fi

echo "== icons"
for s in "${sizes[@]}"; do
    png="$root/usr/share/icons/hicolor/${s}x${s}/apps/colvetra.png"
    [ -f "$png" ] || continue
    desc=$(file -b "$png")
    if printf '%s\n' "$desc" | grep -q "^PNG image data, $s x $s,"; then
        pass "${s}x${s} icon is a $s px PNG"
    else
        fail "${s}x${s} icon is '$desc'"
    fi
done
svg="$root/usr/share/icons/hicolor/scalable/apps/colvetra.svg"
if [ -f "$svg" ]; then
    file -b "$svg" | grep -q 'SVG' && pass "scalable icon is SVG" || fail "scalable icon is '$(file -b "$svg")'"
fi

# --- Start the unpacked program headless and see that it stays up.
echo "== start the unpacked program"
prog="$root/usr/bin/colvetra"
[ -x "$prog" ] || die "the unpacked package has no executable /usr/bin/colvetra"
file -b "$prog" | grep -q '^ELF' || die "/usr/bin/colvetra is not a program: $(file -b "$prog")"
missing=$(ldd "$prog" 2>&1 | grep 'not found' || true)
[ -z "$missing" ] && pass "every shared library of the program is on the machine" ||
    fail "libraries the program needs are missing: $missing"

mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# Starts the unpacked program with a clean home and the given environment.
start_app() { # log file, then NAME=VALUE...
    local log=$1
    shift
    (
        cd "$scratch/home" &&
            exec env HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" "$@" "$prog"
    ) >"$log" 2>&1 &
    app_pid=$!
}
# Ends the program started last; says so when it ignored SIGTERM.
stop_app() {
    kill -TERM "$app_pid" 2>/dev/null
    for _ in $(seq 1 50); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        note "the program did not end within 5 s of SIGTERM; killed"
        kill -KILL "$app_pid" 2>/dev/null
    fi
    wait "$app_pid" 2>/dev/null
    app_pid=""
}
# Passes when the program started last is still running; otherwise shows its output.
expect_running() { # what, log file
    if kill -0 "$app_pid" 2>/dev/null; then
        pass "$1: the program is still running after ${hold_seconds} s"
        return 0
    fi
    wait "$app_pid"
    fail "$1: the program ended within ${hold_seconds} s (exit status $?); its output:"
    cat "$2" >&2
    app_pid=""
    return 1
}
show_log() {
    if [ -s "$1" ]; then
        echo "program output:"
        cat "$1"
    fi
}

start_app "$scratch/offscreen.log" QT_QPA_PLATFORM=offscreen
sleep "$hold_seconds"
expect_running "headless (offscreen)" "$scratch/offscreen.log" && stop_app
show_log "$scratch/offscreen.log"

# On a private X server the window itself can be seen: a mapped top-level titled "Colvetra".
echo "== start the unpacked program on a private X server"
if command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1; then
    Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x1024x24 5>"$scratch/xvfb.display" \
        >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$scratch/xvfb.display" ] && break
        sleep 0.1
    done
    if [ ! -s "$scratch/xvfb.display" ]; then
        cat "$scratch/xvfb.log" >&2
        fail "Xvfb did not start (its output above)"
    else
        display=":$(head -n1 "$scratch/xvfb.display")"
        start_app "$scratch/xcb.log" DISPLAY="$display" QT_QPA_PLATFORM=xcb
        window=""
        for _ in $(seq 1 100); do
            for id in $(DISPLAY=$display xwininfo -root -children 2>/dev/null |
                awk '$2 == "\"Colvetra\":" {print $1}'); do
                if DISPLAY=$display xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                    window=$id
                    break 2
                fi
            done
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -n "$window" ]; then
            geometry=$(DISPLAY=$display xwininfo -id "$window" | awk '/-geometry/ {print $2}')
            pass "the main window \"Colvetra\" is shown ($geometry)"
            # Docks tie the window to its launcher through the class the desktop entry names.
            wm_class=$(DISPLAY=$display xprop -id "$window" WM_CLASS 2>/dev/null || true)
            echo "  $wm_class"
            wm_class_name=$(printf '%s\n' "$wm_class" | sed -n 's/.*", "\(.*\)"$/\1/p')
            startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop" 2>/dev/null)
            if [ -n "$startup_class" ] && [ "$wm_class_name" = "$startup_class" ]; then
                pass "the window's class '$wm_class_name' is the desktop entry's StartupWMClass"
            else
                fail "the window's class is '$wm_class_name' but the desktop entry's StartupWMClass is '$startup_class'"
            fi
            sleep "$hold_seconds"
            expect_running "on X" "$scratch/xcb.log" && stop_app
        else
            fail "no window titled \"Colvetra\" came up on the X server within 10 s; top-level windows:"
            DISPLAY=$display xwininfo -root -children >&2
            cat "$scratch/xcb.log" >&2
            [ -n "$app_pid" ] && stop_app
        fi
        show_log "$scratch/xcb.log"
    fi
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
else
    note "skipped the X server start: Xvfb and xwininfo are missing (Debian packages xvfb and x11-utils)"
fi

# --- The commands need no display: run from the unpacked package with none.
echo "== commands of the unpacked program, without a display"
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$scratch/home"
    XDG_DATA_HOME="$scratch/home/data")
got=$("${no_display[@]}" "$prog" --version 2>&1)
rc=$?
[ $rc -eq 0 ] && [ "$got" = "colvetra $version" ] && pass "colvetra --version: $got" ||
    fail "colvetra --version gave '$got' (exit status $rc)"
"${no_display[@]}" "$prog" --help >"$scratch/help.txt" 2>&1
rc=$?
[ $rc -eq 0 ] && grep -q '^Uso:' "$scratch/help.txt" && pass "colvetra --help shows the usage" ||
    fail "colvetra --help (exit status $rc): $(cat "$scratch/help.txt")"
"${no_display[@]}" "$prog" no-such-command >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] && pass "a usage error exits with 2" || fail "a usage error exits with $rc, not 2"
if [ -n "$test_data" ]; then
    "${no_display[@]}" "$prog" show "$test_data/default.bk" >"$scratch/show.txt" 2>&1
    rc=$?
    [ $rc -eq 0 ] && [ "$(wc -l <"$scratch/show.txt")" -eq 30 ] &&
        pass "colvetra show prints the 30 settings of a file" ||
        fail "colvetra show (exit status $rc): $(cat "$scratch/show.txt")"
fi

# --- Would apt install it, with its dependencies? Simulated only, against a private copy of
# the package database without colvetra, so the answer does not depend on whether (and which)
# colvetra is installed here: run once on this machine's database and once on a copy where
# this very package is installed, which must give the same answer.
echo "== apt-get --simulate install"
# Prints apt's simulation of installing the package over the database given, less colvetra.
simulate_install() { # package database
    awk 'BEGIN { RS = ""; ORS = "\n\n" } $0 !~ /(^|\n)Package: colvetra(\n|$)/' \
        "$1" >"$scratch/dpkg-status"
    # No lock: a simulation changes nothing, and another apt may be running.
    apt-get --simulate -o Debug::NoLocking=1 -o Dir::State::status="$scratch/dpkg-status" \
        install "$deb" 2>&1
}
if ! command -v apt-get >/dev/null 2>&1; then
    note "skipped the apt simulation: no apt-get on this machine"
elif [ ! -r "$dpkg_status" ]; then
    note "skipped the apt simulation: no package database at $dpkg_status"
else
    if grep -q '^Package: colvetra$' "$dpkg_status"; then
        note "colvetra is installed here; apt simulates as if it were not"
    fi
    out=$(simulate_install "$dpkg_status")
    rc=$?
    if [ $rc -eq 0 ] && printf '%s\n' "$out" | grep -q '^Inst colvetra '; then
        pass "apt resolves the package and its dependencies"
        printf '%s\n' "$out" | grep -E '^Inst ' | sed 's/^/  /'
        # The same with this package installed: apt would otherwise answer "already the
        # newest version" and install nothing.
        cp "$dpkg_status" "$scratch/dpkg-status-installed"
        { echo; dpkg-deb -f "$deb" | sed '/^Package:/a Status: install ok installed'; } \
            >>"$scratch/dpkg-status-installed"
        again=$(simulate_install "$scratch/dpkg-status-installed")
        if printf '%s\n' "$again" | grep -q '^Inst colvetra '; then
            pass "the simulation gives the same answer where colvetra is already installed"
        else
            echo "$again"
            fail "with colvetra installed, the simulation installs nothing (output above)"
        fi
    else
        echo "$out"
        # A dependency apt knows no version of means its package lists are missing or stale
        # (for example offline, before any apt-get update): that is the machine, not the package.
        unknown=()
        for p in $(printf '%s\n' "$depends" | tr -s ',|' '\n' | sed 's/^ *//; s/[ (].*//' | sort -u); do
            cand=$(apt-cache policy "$p" 2>/dev/null | awk '/Candidate:/ {print $2}')
            if [ -z "$cand" ] || [ "$cand" = "(none)" ]; then
                unknown+=("$p")
            fi
        done
        if [ ${#unknown[@]} -gt 0 ]; then
            note "skipped the apt simulation: apt has no candidate for ${unknown[*]}; its package lists are missing or stale (run apt-get update with network access)"
        else
            fail "apt cannot install the package although every dependency is available (output above)"
        fi
    fi
fi

echo
if [ $failures -ne 0 ]; then
    echo "package check: $failures failure(s); see the FAIL lines above" >&2
    exit 1
fi
echo "package check: all passed"
