#!/usr/bin/env bash
# The wheel's latency in the real application: over DRAGS drags (100 by
# default) of a JPEG, the time from Shift pressed during the drag to the
# wheel's window being mapped; median, 95th percentile and worst, and the
# 95th percentile against one 60 Hz frame (16.7 ms).
#
#   bench/wheel-latency.sh [DRAGS]
#
# Runs on its own X server (Xvfb, no window manager, no compositor) with a
# throw-away home, so it never touches the desktop it is started from.
# Set BUILD to the build folder if it is not build/default.
set -euo pipefail

drags=${1:-100}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/default}
app=$build/bin/ostreltools
source=$build/tools/ostrel-dragsource/ostrel-dragsource
bench=$build/bench/wheellatency/bench-wheel-latency
for need in "$app" "$source" "$bench"; do
    [ -x "$need" ] || { echo "build first: $need is missing" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 2; }

work=$(mktemp -d /tmp/ostrel-bench-XXXXXX)
cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export OSTREL_NO_TELEMETRY=1
unset QT_QPA_PLATFORM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 200); do
    display=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.05
done
[ -n "$display" ] || { echo "the X server did not start" >&2; exit 1; }
export DISPLAY=":$display"

"$bench" "$app" "$source" "$drags"
