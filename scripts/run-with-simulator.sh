#!/usr/bin/env bash
# Starts the board simulator, then the program with the simulator's device in its port list;
# the simulator stops when the program ends.
set -euo pipefail
build=$1
shift
out=$(mktemp)
"$build/tools/boardsim/colvetra-boardsim" "$@" >"$out" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 50); do
    [ -s "$out" ] && break
    sleep 0.1
done
device=$(head -n 1 "$out")
[ -n "$device" ] || { echo "The simulator did not start." >&2; exit 1; }
echo "Board simulator on $device"
COLVETRA_EXTRA_PORTS="$device" "$build/app/colvetra"
